// Whole updater runs: the entry, the main loop and the state machine with the
// recording window and process systems, against the real HTTP client and
// the local services (nginx for the version check, the first-run fetch and
// the patch; the availability responder). Each run has its own working
// directory with "mix/version" and the markers.
#include "core/config.h"
#include "core/file.h"
#include "tests/updater/support/recording_process_system.h"
#include "tests/updater/support/recording_window_system.h"
#include "tests/support/files.h"
#include "tests/support/scratch_directory.h"
#include "tests/updater/support/kit_endpoints.h"
#include "tests/updater/support/service_kit_env.h"
#include "tests/http/scripted_server.h"
#include "updater/messages.h"
#include "updater/patch_signature.h"
#include "updater/service_endpoints.h"
#include "updater/time_limits.h"
#include "updater/updater.h"
#include "updater/updater_state.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <string>
#include <vector>

using namespace orvan;

namespace {

const std::string sep = ORVAN_PATH_SEPARATOR_TEXT;
const std::string versionFile = "mix" + sep + "version";
const std::string firstRunMarker = "mix" + sep + "ff";
const std::string dontUpdateMarker = "mix" + sep + "dontupdate";
const std::string patchFile = "data" + sep + "temp" + sep + "PLX" + sep + "OrvanPatch.exe";
// The patch the kit serves: tests/updater/CMakeLists.txt writes "OrvanPatch"
// 10240 times.
constexpr size_t PatchSize = 102400;

std::string text(MessageId id)
{
    return englishMessages[id];
}

bool stepIs(UpdaterStep step)
{
    return updaterState.step == step;
}

class UpdaterRun : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(serviceKit::running()) << "run through tests/fixtures/with_service_kit.sh";
        ASSERT_TRUE(pointAtServiceKit());
        serviceKit::setAvailabilityFlags(0);
        // The fake clock runs some twenty times faster than real time: runs
        // that do not test the time limits must not meet them on a slow machine.
        replaceUpdaterTimeLimits({200000, 200000});
        prepareDirectory();
        resetSystems();
    }

    // The game's files in the current directory: the first-run fetch done,
    // and the folder the patch is downloaded to.
    static void prepareDirectory()
    {
        makeDirectory("mix");
        writeFile(firstRunMarker, "");
        makeDirectory("data");
        makeDirectory(("data" + sep + "temp").c_str());
        makeDirectory(("data" + sep + "temp" + sep + "PLX").c_str());
    }

    void resetSystems()
    {
        windows = RecordingWindowSystem();
        windows.quitAfterMs = 300000;
        processes = RecordingProcessSystem();
    }

    void TearDown() override
    {
        serviceKit::setAvailabilityFlags(0);
        restoreServiceEndpoints();
        restoreUpdaterTimeLimits();
        restorePatchSigningKey();
        EXPECT_TRUE(windows.entries("guard:").empty()) << "the run did not end by itself";
    }

    void run(const char* commandLine = "")
    {
        EXPECT_EQ(runUpdater(windows, processes, commandLine, 0), 0);
    }

    void answerQuestion(int button)
    {
        windows.pressWhen([] { return stepIs(AwaitUserChoice); }, button);
    }

    bool gameStarted() const
    {
        return std::count(processes.calls.begin(), processes.calls.end(), "createProcess Orvan") > 0;
    }

    // The version unique ids and distribution ids the version check was
    // asked about since `log` began.
    static std::vector<std::string> queries(const serviceKit::AccessLog& log)
    {
        std::vector<std::string> asked;
        for (const std::string& line : log.lines(std::string(VersionCheckPath) + "?")) {
            size_t from = line.find("versionuniqueid=");
            size_t to = line.find("&gamename=");
            asked.push_back(line.substr(from, to - from));
        }
        return asked;
    }

    size_t count(const std::string& logLine) const
    {
        return size_t(std::count(windows.log.begin(), windows.log.end(), logLine));
    }

    ScratchDirectory scratch;
    serviceKit::AccessLog accessLog;
    RecordingWindowSystem windows;
    RecordingProcessSystem processes;
};

// One installed version, one answer to the question (if any), and what the
// user gets: message boxes, the game or not, the outcome a forced check
// reports.
TEST_F(UpdaterRun, OutcomesOfAnOfferedOrMissingPatch)
{
    struct Case {
        const char* name;
        const char* version;
        const char* commandLine;
        int answer; // pressed when the question is asked; 0: none expected
        std::vector<std::string> boxes;
        bool gameStarted;
        int32_t outcome;
        bool declineRemembered;
    };
    const Case cases[] = {
        {"no patch", "V106A", "", 0, {}, true, NoPatch, false},
        {"service has no answer (404)", "V999A", "", 0, {}, true, NoPatch, false},
        {"optional declined", "V105A", "", NoButton, {text(MsgDeclined)}, true, PatchOffered, true},
        // A remembered No would skip the check, and so the patch, at every
        // later start.
        {"mandatory declined", "V205A", "", NoButton, {text(MsgDeclined)}, false, PatchOffered, false},
        {"optional, download fails", "V305A", "", YesButton, {text(MsgDownloadFailed)}, true, PatchOffered, false},
        {"mandatory, download fails", "V405A", "", YesButton, {text(MsgDownloadFailed)}, false, PatchOffered, false},
        {"download URL too long to keep", "V505A", "", YesButton, {text(MsgDownloadError)}, true, PatchOffered,
         false},
        {"forced, no patch", "V106A", "-f", 0, {text(MsgNoPatch)}, false, NoPatch, false},
        {"forced, declined", "V105A", "-f", NoButton, {text(MsgDeclined)}, false, PatchOffered, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ScratchDirectory runDirectory;
        prepareDirectory();
        resetSystems();
        writeFile(versionFile, c.version);
        if (c.answer)
            answerQuestion(c.answer);

        run(c.commandLine);

        EXPECT_TRUE(windows.scriptDone());
        EXPECT_EQ(windows.boxes(), c.boxes);
        EXPECT_EQ(gameStarted(), c.gameStarted);
        EXPECT_EQ(updaterState.queryOutcome, c.outcome);
        EXPECT_EQ(updaterState.step, Finished);
        // No to an optional patch is remembered for later starts; Yes forgets it.
        EXPECT_EQ(fileIsThere(dontUpdateMarker), c.declineRemembered);
        if (c.declineRemembered) {
            EXPECT_EQ(readWholeFile(dontUpdateMarker), "");
        }
        EXPECT_TRUE(windows.entries("guard:").empty());
    }
}

TEST_F(UpdaterRun, AcceptedPatchIsDownloadedRunAndCheckedAgain)
{
    writeFile(versionFile, "V105A");
    answerQuestion(YesButton);
    processes.runningPolls = 3;

    run();

    EXPECT_EQ(readWholeFile(patchFile).size(), PatchSize);
    EXPECT_EQ(readWholeFile(patchFile).substr(0, 20), "OrvanPatchOrvanPatch");
    const std::vector<std::string> calls(processes.calls.begin(), processes.calls.end());
    EXPECT_NE(std::find(calls.begin(), calls.end(), "createProcess " + patchFile), calls.end());
    EXPECT_EQ(std::count(calls.begin(), calls.end(), "pollProcess 100"), 4);
    // The patch left the version as it was: no second query, no second offer.
    EXPECT_EQ(queries(accessLog), std::vector<std::string>{"versionuniqueid=V105&distid=0"});
    EXPECT_EQ(count("text:" + text(MsgNewPatch)), 1u);
    EXPECT_TRUE(windows.boxes().empty());
    EXPECT_TRUE(gameStarted());

    // The views in order: question, download with live progress, patching.
    auto at = [&](const std::vector<std::string>& sequence) {
        return std::search(windows.log.begin(), windows.log.end(), sequence.begin(), sequence.end()) !=
               windows.log.end();
    };
    EXPECT_TRUE(at({"text:" + text(MsgNewPatch), "show:1001", "show:1002", "hide:1010", "hide:1006", "dialog:show"}));
    EXPECT_TRUE(at({"text:" + text(MsgLoading), "hide:1001", "hide:1002", "show:1010", "show:1006", "progress:0"}));
    const std::string done = "Loading\x85\n\nreceived bytes:" + std::to_string(PatchSize) + " /" +
                             std::to_string(PatchSize);
    EXPECT_TRUE(at({"progress:1000", "text:" + done, "text:" + text(MsgPatching), "hide:1001", "hide:1002",
                    "hide:1010", "hide:1006"}));
}

TEST_F(UpdaterRun, PatchThatRaisesTheVersionLeadsToANewOffer)
{
    writeFile(versionFile, "V105A");
    processes.onProcessEnd = [] { writeFile(versionFile, "V107A"); };
    answerQuestion(YesButton);
    windows.pressWhen([] { return stepIs(AwaitUserChoice) && updaterState.lastVersion == 107; }, NoButton);

    run();

    EXPECT_TRUE(windows.scriptDone());
    EXPECT_EQ(queries(accessLog), (std::vector<std::string>{"versionuniqueid=V105&distid=0", "versionuniqueid=V107&distid=0"}));
    EXPECT_EQ(count("text:" + text(MsgNewPatch)), 2u);
    // Between the patch and the second question: the checking view again.
    auto patching = std::find(windows.log.begin(), windows.log.end(), "text:" + text(MsgPatching));
    EXPECT_NE(std::find(patching, windows.log.end(), "text:" + text(MsgChecking)), windows.log.end());
    EXPECT_EQ(windows.boxes(), std::vector<std::string>{text(MsgDeclined)});
}

TEST_F(UpdaterRun, FailuresAroundThePatchProcess)
{
    struct Case {
        const char* name;
        const char* version;
        std::function<void(RecordingProcessSystem&)> script;
        std::vector<std::string> boxes;
        bool gameStarted;
    };
    const Case cases[] = {
        {"no data folder", "V105A", [](RecordingProcessSystem& p) { p.folderResult = -1; },
         {text(MsgDownloadError)}, true},
        {"patch cannot start, optional", "V105A", [](RecordingProcessSystem& p) { p.createResult = 0; },
         {text(MsgApplyError)}, true},
        {"patch cannot start, mandatory", "V205A", [](RecordingProcessSystem& p) { p.createResult = 0; },
         {text(MsgApplyError)}, false},
        // Whether an unwatchable patch did its work is unknown: the game stays closed.
        {"patch cannot be polled", "V105A", [](RecordingProcessSystem& p) { p.pollFails = true; }, {}, false},
        // What tells that a patch was applied is the version it leaves, never
        // its exit code (259 included: the code Windows also uses for "still
        // running").
        {"optional patch changes nothing", "V105A", [](RecordingProcessSystem&) {}, {}, true},
        {"mandatory patch changes nothing", "V205A", [](RecordingProcessSystem&) {}, {text(MsgApplyError)}, false},
        {"mandatory patch leaves no valid version", "V205A",
         [](RecordingProcessSystem& p) { p.onProcessEnd = [] { writeFile(versionFile, "V2"); }; },
         {text(MsgApplyError)}, false},
        {"mandatory patch applied, exit code 259", "V205A",
         [](RecordingProcessSystem& p) {
             p.finalExitCode = 259;
             p.onProcessEnd = [] { writeFile(versionFile, "V206A"); };
         },
         {}, true},
        {"mandatory patch changes nothing, exit code 0 or 259", "V205A",
         [](RecordingProcessSystem& p) { p.finalExitCode = 259; }, {text(MsgApplyError)}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ScratchDirectory runDirectory;
        prepareDirectory();
        resetSystems();
        c.script(processes);
        writeFile(versionFile, c.version);
        answerQuestion(YesButton);

        run();

        EXPECT_EQ(windows.boxes(), c.boxes);
        EXPECT_EQ(gameStarted(), c.gameStarted);
        EXPECT_EQ(updaterState.step, Finished);
    }
}

TEST_F(UpdaterRun, VersionFileDecidesWhetherToAsk)
{
    struct Case {
        const char* bytes; // null: no file
        const char* query; // null: no query
    };
    const Case cases[] = {
        {"V105C", "versionuniqueid=V105&distid=2"},
        {"V106J and more", "versionuniqueid=V106&distid=9"},
        {"V009A", nullptr}, // 9 is below the lowest version
        {"V1000", nullptr}, // '0' is no distribution letter
        {"W105A", nullptr},
        {"V105K", nullptr},
        {"V105", nullptr}, // 4 bytes
        {nullptr, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.bytes ? c.bytes : "(no file)");
        ScratchDirectory runDirectory;
        prepareDirectory();
        resetSystems();
        serviceKit::AccessLog log;
        if (c.bytes)
            writeFile(versionFile, c.bytes);
        windows.pressWhen([] { return stepIs(AwaitUserChoice); }, NoButton);

        run("-f");

        if (c.query) {
            std::vector<std::string> lines = log.awaitLines(std::string(VersionCheckPath) + "?", 1);
            ASSERT_EQ(lines.size(), 1u);
            EXPECT_NE(lines[0].find(std::string(c.query) + "&gamename=didizov"), std::string::npos) << lines[0];
        } else {
            // No answer ever came: a forced check says so.
            EXPECT_EQ(windows.boxes(), std::vector<std::string>{text(MsgDetectError)});
            EXPECT_TRUE(log.lines(VersionCheckPath).empty());
        }
    }
}

TEST_F(UpdaterRun, UnavailableServicesEndTheRunWithoutAsking)
{
    for (int flags : {1, 2}) {
        for (const char* commandLine : {"", "-f"}) {
            SCOPED_TRACE(std::to_string(flags) + " " + commandLine);
            ScratchDirectory runDirectory;
            prepareDirectory();
            resetSystems();
            serviceKit::AccessLog log;
            serviceKit::setAvailabilityFlags(flags);
            writeFile(versionFile, "V105A");

            run(commandLine);

            bool forced = commandLine[0] != '\0';
            EXPECT_EQ(gameStarted(), !forced);
            EXPECT_EQ(windows.boxes(),
                      forced ? std::vector<std::string>{text(MsgDetectError)} : std::vector<std::string>{});
            EXPECT_TRUE(log.lines().empty());
        }
    }
}

TEST_F(UpdaterRun, FirstRunFetchLeavesAnEmptyMarkerOnlyWhenItSucceeded)
{
    struct Case {
        const char* path;
        bool markerAfter;
    };
    const Case cases[] = {{FirstRunPath, true}, {"/xtest/missing.php", false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        ScratchDirectory runDirectory;
        prepareDirectory();
        resetSystems();
        ServiceEndpoints endpoints = serviceEndpoints();
        snprintf(endpoints.firstRunUrl, sizeof endpoints.firstRunUrl, "%s", serviceKit::httpUrl(c.path).c_str());
        replaceServiceEndpoints(endpoints);
        removeFile(firstRunMarker.c_str());
        writeFile(versionFile, "V106A");
        serviceKit::AccessLog log;

        run();

        EXPECT_EQ(fileIsThere(firstRunMarker), c.markerAfter);
        if (c.markerAfter) {
            EXPECT_EQ(readWholeFile(firstRunMarker), "");
        }
        // The version check goes on either way.
        EXPECT_EQ(queries(log), std::vector<std::string>{"versionuniqueid=V106&distid=0"});
    }
}

// Cancel (or WM_QUIT) ends the run in every step but the running patch.
TEST_F(UpdaterRun, CancelEndsEveryStepButThePatch)
{
    struct Case {
        const char* name;
        const char* version;
        bool firstRunDone;
        UpdaterStep cancelIn;
        int message; // CancelButton pressed, or a posted message id
        const char* commandLine;
        bool gameStarted;
        bool patchStarted;
    };
    const Case cases[] = {
        {"availability", "V105A", true, CheckAvailability, CancelButton, "", true, false},
        {"first-run fetch", "V105A", false, FirstRunFetch, CancelButton, "", true, false},
        {"patch query", "V105A", true, AwaitPatchQuery, CancelButton, "", true, false},
        {"patch query, forced", "V105A", true, AwaitPatchQuery, CancelButton, "-f", false, false},
        {"question, quit", "V205A", true, AwaitUserChoice, QuitMessage, "", false, false},
        {"download, optional", "V105A", true, Downloading, CancelButton, "", true, false},
        {"download, mandatory", "V205A", true, Downloading, CancelButton, "", false, false},
        {"patch running", "V105A", true, PatchRunning, CancelButton, "", true, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ScratchDirectory runDirectory;
        prepareDirectory();
        resetSystems();
        processes.runningPolls = 5;
        if (!c.firstRunDone)
            removeFile(firstRunMarker.c_str());
        writeFile(versionFile, c.version);
        if (c.cancelIn > AwaitUserChoice)
            answerQuestion(YesButton);
        UpdaterStep step = c.cancelIn;
        if (c.message == CancelButton)
            windows.pressWhen([step] { return stepIs(step); }, CancelButton);
        else
            windows.postWhen([step] { return stepIs(step); }, c.message);

        run(c.commandLine);

        EXPECT_TRUE(windows.scriptDone());
        EXPECT_EQ(updaterState.step, Finished);
        EXPECT_EQ(gameStarted(), c.gameStarted);
        bool patchRan = std::count(processes.calls.begin(), processes.calls.end(), "pollProcess 100") == 6;
        EXPECT_EQ(patchRan, c.patchStarted);
        // A cancelled forced check reports nothing.
        EXPECT_TRUE(windows.boxes().empty());
        // An unfinished first-run fetch must be made again next time.
        EXPECT_FALSE(!c.firstRunDone && fileIsThere(firstRunMarker));
    }
}

// WM_QUIT while the patch runs is remembered: the loop ends on the first pass
// after the patch, unless another message came in between.
TEST_F(UpdaterRun, QuitDuringThePatchEndsTheRunAfterIt)
{
    for (bool laterMessage : {false, true}) {
        SCOPED_TRACE(laterMessage ? "another message after the quit" : "quit alone");
        ScratchDirectory runDirectory;
        prepareDirectory();
        resetSystems();
        processes.runningPolls = 3;
        processes.onProcessEnd = [] { writeFile(versionFile, "V107A"); };
        writeFile(versionFile, "V105A");
        answerQuestion(YesButton);
        windows.postWhen([] { return stepIs(PatchRunning); }, QuitMessage);
        if (laterMessage) {
            windows.postWhen([] { return stepIs(PatchRunning); }, 0x0200);
            windows.pressWhen([] { return stepIs(AwaitUserChoice) && updaterState.lastVersion == 107; }, NoButton);
        }

        run();

        EXPECT_TRUE(windows.scriptDone());
        EXPECT_EQ(count("text:" + text(MsgNewPatch)), laterMessage ? 2u : 1u);
        EXPECT_EQ(windows.boxes(), laterMessage ? std::vector<std::string>{text(MsgDeclined)}
                                                : std::vector<std::string>{});
        EXPECT_TRUE(gameStarted());
    }
}

TEST_F(UpdaterRun, DeclinedBeforeMeansStraightToTheGame)
{
    writeFile(dontUpdateMarker, "");
    writeFile(versionFile, "V105A");
    for (const char* commandLine : {"", "-F", "x - f"}) {
        windows.log.clear();
        processes.calls.clear();
        run(commandLine);
        EXPECT_TRUE(windows.log.empty()) << commandLine;
        EXPECT_EQ(processes.calls, std::vector<std::string>{"createProcess Orvan"}) << commandLine;
    }
    EXPECT_TRUE(accessLog.lines().empty());
    EXPECT_TRUE(fileIsThere(dontUpdateMarker));

    // A forced check asks anyway, and Yes forgets the earlier No.
    answerQuestion(YesButton);
    processes.calls.clear();
    run("abc-fgh");
    EXPECT_FALSE(fileIsThere(dontUpdateMarker));
    EXPECT_EQ(readWholeFile(patchFile).size(), PatchSize);
    EXPECT_FALSE(gameStarted());
}

// The HTTP client waits for ever on a server that accepts and sends nothing;
// the updater gives up after its limits (the product's own here, on the fake
// clock), as if the service were down.
TEST_F(UpdaterRun, QuietServicesAreGivenUpAfterTheirLimits)
{
    restoreUpdaterTimeLimits();
    const uint32_t quiet = updaterTimeLimits().quietServiceMs;
    const ConnectionScript silent{{}, true};
    struct Case {
        const char* name;
        bool silentFirstRun; // else the version check is silent
        const char* commandLine;
        std::vector<std::string> boxes;
        bool gameStarted;
    };
    const Case cases[] = {
        {"version check", false, "", {}, true},
        {"version check, forced", false, "-f", {text(MsgDetectError)}, false},
        // The fetch is made again next time; the version check goes on.
        {"first-run fetch", true, "", {}, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ScratchDirectory runDirectory;
        prepareDirectory();
        resetSystems();
        ScriptedServer server({silent}, true);
        ASSERT_TRUE(pointAtServiceKit());
        ServiceEndpoints endpoints = serviceEndpoints();
        if (c.silentFirstRun) {
            removeFile(firstRunMarker.c_str());
            snprintf(endpoints.firstRunUrl, sizeof endpoints.firstRunUrl, "%s",
                     server.url(FirstRunPath).c_str());
        } else {
            snprintf(endpoints.versionCheckUrl, sizeof endpoints.versionCheckUrl, "%s",
                     server.url(VersionCheckPath).c_str());
        }
        replaceServiceEndpoints(endpoints);
        writeFile(versionFile, "V106A");
        serviceKit::AccessLog log;
        uint32_t start = windows.now;

        run(c.commandLine);

        EXPECT_EQ(server.requests().size(), 1u);
        uint32_t waited = windows.now - start;
        EXPECT_GT(waited, quiet);
        EXPECT_LT(waited, quiet + 3000);
        EXPECT_EQ(windows.boxes(), c.boxes);
        EXPECT_EQ(gameStarted(), c.gameStarted);
        if (c.silentFirstRun) {
            EXPECT_FALSE(fileIsThere(firstRunMarker));
            log.awaitLines("/motd/vercheck.asp?", 1);
            EXPECT_EQ(queries(log), std::vector<std::string>{"versionuniqueid=V106&distid=0"});
            EXPECT_EQ(updaterState.queryOutcome, NoPatch);
        } else {
            EXPECT_EQ(updaterState.queryOutcome, NoAnswer);
        }
    }
}

// A download that stops half-way fails once no body byte has come for the
// limit (shortened here): the cut patch is deleted and never run.
TEST_F(UpdaterRun, StalledDownloadFailsAfterItsLimit)
{
    replaceUpdaterTimeLimits({15000, 20000});
    const uint32_t stalled = updaterTimeLimits().stalledDownloadMs;
    for (int lockout : {0, 1}) {
        SCOPED_TRACE(lockout ? "mandatory" : "optional");
        ScratchDirectory runDirectory;
        prepareDirectory();
        resetSystems();
        ConnectionScript halfPatch{{ReplyPiece{"HTTP/1.1 200 OK\r\nContent-Length: 2000\r\n\r\n" +
                                                   std::string(1000, 'P')}},
                                   true};
        ScriptedServer patchServer({halfPatch});
        std::string reply = "\\newver\\1\\lockout\\" + std::to_string(lockout) + "\\dlurl\\" +
                            patchServer.url("/OrvanPatch.exe");
        ScriptedServer versionServer({replyAndClose("HTTP/1.1 200 OK\r\nContent-Length: " +
                                                    std::to_string(reply.size()) + "\r\n\r\n" + reply)});
        ASSERT_TRUE(pointAtServiceKit());
        ServiceEndpoints endpoints = serviceEndpoints();
        snprintf(endpoints.versionCheckUrl, sizeof endpoints.versionCheckUrl, "%s",
                 versionServer.url(VersionCheckPath).c_str());
        replaceServiceEndpoints(endpoints);
        writeFile(versionFile, "V105A");
        answerQuestion(YesButton);
        uint32_t halfReceived = 0;
        windows.postWhen([&] {
            if (!halfReceived && updaterState.watchedBytes == 1000)
                halfReceived = windows.now;
            return false;
        }, 0);

        run();

        ASSERT_NE(halfReceived, 0u) << "the first half never came";
        uint32_t waited = windows.now - halfReceived;
        EXPECT_GT(waited, stalled);
        EXPECT_LT(waited, stalled + 3000);
        EXPECT_EQ(windows.boxes(), std::vector<std::string>{text(MsgDownloadFailed)});
        EXPECT_FALSE(fileIsThere(patchFile));
        EXPECT_EQ(std::count(processes.calls.begin(), processes.calls.end(), "createProcess " + patchFile), 0);
        EXPECT_EQ(gameStarted(), lockout == 0);
    }
}

// With a key built in, a patch is started only when its detached signature
// verifies over the bytes downloaded. Every refusal deletes the patch and
// reads as a failed download; a mandatory patch then keeps the game closed.
TEST_F(UpdaterRun, SignedPatchRunsOnlyWhenItsSignatureHolds)
{
    struct Case {
        const char* name;
        const char* version;
        const char* patch; // the file the manifest names
        bool keyBuiltIn;
        bool patchStarted;
        bool gameStarted;
    };
    const Case cases[] = {
        {"signed", "V105A", "OrvanPatch.exe", true, true, true},
        {"altered after signing", "V615A", "Tampered.exe", true, false, true},
        {"altered after signing, mandatory", "V625A", "Tampered.exe", true, false, false},
        {"signed by another key", "V635A", "OtherKey.exe", true, false, true},
        {"signature one byte short", "V645A", "ShortSig.exe", true, false, true},
        {"no signature", "V655A", "NoSig.exe", true, false, true},
        {"no key built in: run unsigned", "V655A", "NoSig.exe", false, true, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ScratchDirectory runDirectory;
        prepareDirectory();
        resetSystems();
        if (c.keyBuiltIn)
            useTestsPatchKey();
        else
            restorePatchSigningKey();
        writeFile(versionFile, c.version);
        answerQuestion(YesButton);
        serviceKit::AccessLog log;

        run();

        EXPECT_EQ(std::count(processes.calls.begin(), processes.calls.end(), "createProcess " + patchFile),
                  c.patchStarted ? 1 : 0);
        EXPECT_EQ(fileIsThere(patchFile), c.patchStarted);
        EXPECT_EQ(windows.boxes(),
                  c.patchStarted ? std::vector<std::string>{} : std::vector<std::string>{text(MsgDownloadFailed)});
        EXPECT_EQ(gameStarted(), c.gameStarted);
        // The signature is asked for only when a key is built in.
        std::string signature = std::string("GET /patches/") + c.patch + ".sig ";
        EXPECT_EQ(log.awaitLines(signature, c.keyBuiltIn ? 1 : 0, c.keyBuiltIn ? 3000 : 200).size(),
                  c.keyBuiltIn ? 1u : 0u);
    }
}

// A No remembered from an optional patch must not let a later start skip a
// mandatory one: declining the mandatory patch forgets it, and the next start
// asks again.
TEST_F(UpdaterRun, MandatoryPatchIsAskedAboutAtEveryStart)
{
    writeFile(dontUpdateMarker, "");
    writeFile(versionFile, "V205A");
    answerQuestion(NoButton);
    run("-f");
    EXPECT_EQ(windows.boxes(), std::vector<std::string>{text(MsgDeclined)});
    EXPECT_FALSE(fileIsThere(dontUpdateMarker));

    resetSystems();
    answerQuestion(NoButton);
    run();
    EXPECT_EQ(count("text:" + text(MsgMandatoryPatch)), 1u);
    EXPECT_FALSE(fileIsThere(dontUpdateMarker));
    EXPECT_FALSE(gameStarted());
}

TEST_F(UpdaterRun, WithoutADialogNothingIsAsked)
{
    writeFile(versionFile, "V105A");
    windows.failDialogCreation = true;
    run();
    EXPECT_EQ(windows.log, (std::vector<std::string>{"controls:init", "dialog:create"}));
    EXPECT_TRUE(gameStarted());

    windows.log.clear();
    processes.calls.clear();
    run("-f");
    EXPECT_EQ(windows.boxes(), std::vector<std::string>{text(MsgDetectError)});
    EXPECT_FALSE(gameStarted());
    EXPECT_TRUE(accessLog.lines().empty());
}

TEST_F(UpdaterRun, SecondInstanceDoesNothing)
{
    writeFile(versionFile, "V105A");
    EXPECT_EQ(runUpdater(windows, processes, "", 1), 0);
    EXPECT_TRUE(windows.log.empty());
    EXPECT_TRUE(processes.calls.empty());
}

} // namespace
