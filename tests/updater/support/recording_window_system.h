// A WindowSystem for tests: logs every call in order as readable lines,
// presses buttons and posts messages when a scripted condition holds, can
// refuse to create the dialog, and runs a clock of its own that only idle()
// moves (it also sleeps about a millisecond really, so that real sockets make
// progress between passes).
//
// Log lines: "controls:init", "dialog:create", "dialog:hide", "dialog:show",
// "text:<bytes>", "show:<id>", "hide:<id>", "progress:<position>",
// "box:<bytes>".
#pragma once

#include "updater/window_system.h"

#include <functional>
#include <string>
#include <vector>

class RecordingWindowSystem : public WindowSystem {
public:
    static constexpr int CommandMessage = 0x0111; // WM_COMMAND

    std::vector<std::string> log;
    bool failDialogCreation = false;
    uint32_t now = 5000;
    // Added to the clock by each idle(); -1 adds the time asked for.
    long clockStepPerIdle = -1;
    // A guard against a run that never ends: once the clock has moved this
    // far, every takeMessage posts WM_QUIT and logs "guard:quit". 0 is off.
    uint32_t quitAfterMs = 0;

    // When `condition` holds at a takeMessage, the dialog manager takes a press
    // of `commandId` (handed to onDialogCommand) as a WM_COMMAND message.
    // Scripted events fire one after the other, in the order given.
    void pressWhen(std::function<bool()> condition, int commandId);
    // When `condition` holds, a message with `messageId` (e.g. WM_QUIT) comes.
    void postWhen(std::function<bool()> condition, int messageId);
    bool scriptDone() const { return nextEvent_ == events_.size(); }

    // The log lines that start with `prefix`, without it.
    std::vector<std::string> entries(const std::string& prefix) const;
    std::vector<std::string> boxes() const { return entries("box:"); }
    std::vector<std::string> texts() const { return entries("text:"); }

    void initCommonControls() override;
    int createDialog() override;
    void hideDialog() override;
    void showDialog() override;
    void setStatusText(const char* text) override;
    void showControl(int controlId, bool shown) override;
    void setProgress(int position) override;
    void messageBox(const char* text) override;
    int takeMessage(int* messageId) override;
    uint32_t currentTime() override;
    void idle(unsigned milliseconds) override;
    void* nativeDialog() override;

private:
    struct Event {
        std::function<bool()> condition;
        int messageId;
        int commandId; // 0 when the message is not a button press
    };
    std::vector<Event> events_;
    size_t nextEvent_ = 0;
    uint32_t startTime_ = now;
    bool dialogCreated_ = false;
    int dialogToken_ = 0;
};
