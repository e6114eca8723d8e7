/*
 * Implements the scripted window system: each drawing call appends a readable line to log.
 * takeMessage plays the events queued by pressWhen and postWhen strictly in order. Time is the
 * public now field, and only idle moves it, so tests control the dialog delay and the quitAfterMs
 * guard exactly.
 */
#include "tests/updater/support/recording_window_system.h"

#include "core/clock.h"
#include "updater/updater.h"

using namespace orvan;

void RecordingWindowSystem::pressWhen(std::function<bool()> condition, int commandId)
{
    events_.push_back({std::move(condition), CommandMessage, commandId});
}

void RecordingWindowSystem::postWhen(std::function<bool()> condition, int messageId)
{
    events_.push_back({std::move(condition), messageId, 0});
}

std::vector<std::string> RecordingWindowSystem::entries(const std::string& prefix) const
{
    std::vector<std::string> found;
    for (const std::string& line : log) {
        // With a position of 0, compare only looks at as much of the line as exists, so lines
        // shorter than the prefix simply do not match.
        if (line.compare(0, prefix.size(), prefix) == 0)
            found.push_back(line.substr(prefix.size()));
    }
    return found;
}

void RecordingWindowSystem::initCommonControls()
{
    log.push_back("controls:init");
}

int RecordingWindowSystem::createDialog()
{
    log.push_back("dialog:create");
    // This value is kept so that nativeDialog returns a non-null pointer only after creation
    // succeeded.
    dialogCreated_ = !failDialogCreation;
    return dialogCreated_ ? 1 : 0;
}

void RecordingWindowSystem::hideDialog()
{
    log.push_back("dialog:hide");
}

void RecordingWindowSystem::showDialog()
{
    log.push_back("dialog:show");
}

void RecordingWindowSystem::setStatusText(const char* text)
{
    log.push_back(std::string("text:") + text);
}

void RecordingWindowSystem::showControl(int controlId, bool shown)
{
    log.push_back((shown ? "show:" : "hide:") + std::to_string(controlId));
}

void RecordingWindowSystem::setProgress(int position)
{
    log.push_back("progress:" + std::to_string(position));
}

void RecordingWindowSystem::messageBox(const char* text)
{
    log.push_back(std::string("box:") + text);
}

int RecordingWindowSystem::takeMessage(int* messageId)
{
    // The guard is checked before the script, so it quits even while an event waits; unsigned
    // subtraction keeps the elapsed time right when now wraps.
    if (quitAfterMs && now - startTime_ > quitAfterMs) {
        log.push_back("guard:quit");
        *messageId = QuitMessage;
        return 1;
    }
    // An unmet condition holds back every later event; the same event is tried again at the next
    // takeMessage.
    if (nextEvent_ == events_.size() || !events_[nextEvent_].condition())
        return 0;
    const Event& event = events_[nextEvent_++];
    // A press calls onDialogCommand before returning the command message, so the updater state
    // already holds the choice when the message arrives.
    if (event.commandId)
        onDialogCommand(event.commandId);
    *messageId = event.messageId;
    return 1;
}

uint32_t RecordingWindowSystem::currentTime()
{
    return now;
}

void RecordingWindowSystem::idle(unsigned milliseconds)
{
    // With clockStepPerIdle 10, idle(100) moves now by 10; with -1 it moves now by 100.
    now += clockStepPerIdle < 0 ? milliseconds : uint32_t(clockStepPerIdle);
    sleepMs(1);
}

void* RecordingWindowSystem::nativeDialog()
{
    return dialogCreated_ ? &dialogToken_ : nullptr;
}
