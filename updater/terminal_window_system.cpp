#include "updater/terminal_window_system.h"

#include "core/clock.h"
#include "updater/updater.h"
#include "updater/windows1252.h"

#include <cerrno>
#include <poll.h>
#include <unistd.h>

using namespace orvan;

namespace {

constexpr int CommandMessage = 0x0111; // WM_COMMAND: a button was pressed
constexpr char EscapeKey = 0x1B;
constexpr char InterruptKey = 0x03; // Ctrl-C, read raw
constexpr int BarWidth = 20;
constexpr uint32_t TranscriptProgressIntervalMs = 1000;

// The dialog's text control breaks lines; a one-line view joins them.
std::string flatten(const std::string& text)
{
    std::string line;
    size_t start = 0;
    while (start <= text.size()) {
        size_t end = text.find('\n', start);
        if (end == std::string::npos)
            end = text.size();
        if (end > start) {
            if (!line.empty())
                line += ' ';
            line.append(text, start, end - start);
        }
        start = end + 1;
    }
    return line;
}

std::string drawBar(int position)
{
    int filled = position * BarWidth / ProgressBarEnd;
    return "[" + std::string(size_t(filled), '#') + std::string(size_t(BarWidth - filled), '.') + "] " +
           std::to_string(position * 100 / ProgressBarEnd) + "%";
}

int commandForKey(char key)
{
    switch (key) {
    case 'y':
    case 'Y':
        return YesButton;
    case 'n':
    case 'N':
        return NoButton;
    case 'c':
    case 'C':
    case EscapeKey:
        return CancelButton;
    default:
        return 0;
    }
}

} // namespace

TerminalWindowSystem::TerminalWindowSystem(FILE* output, int inputDescriptor)
    : output_(output), input_(inputDescriptor), outputIsTerminal_(isatty(fileno(output)) == 1),
      inputIsTerminal_(isatty(inputDescriptor) == 1)
{
}

TerminalWindowSystem::~TerminalWindowSystem()
{
    endOpenLine();
    fflush(output_);
    leaveRawMode();
}

int TerminalWindowSystem::createDialog()
{
    enterRawMode();
    return 1;
}

void TerminalWindowSystem::hideDialog()
{
    shown_ = false;
}

void TerminalWindowSystem::showDialog()
{
    shown_ = true;
    dirty_ = true;
}

void TerminalWindowSystem::setStatusText(const char* text)
{
    status_ = flatten(utf8FromWindows1252(text));
    dirty_ = true;
}

void TerminalWindowSystem::showControl(int controlId, bool shown)
{
    switch (controlId) {
    case YesButton:
        // Each question waits for an answer of its own.
        if (shown && !yesShown_)
            answered_ = false;
        yesShown_ = shown;
        break;
    case NoButton:
        noShown_ = shown;
        break;
    case CancelButton:
        cancelShown_ = shown;
        break;
    case ProgressBarControl:
        barShown_ = shown;
        break;
    default:
        return;
    }
    dirty_ = true;
}

void TerminalWindowSystem::setProgress(int position)
{
    position_ = position < 0 ? 0 : position > ProgressBarEnd ? ProgressBarEnd : position;
    dirty_ = true;
}

bool TerminalWindowSystem::buttonShown(int controlId) const
{
    switch (controlId) {
    case YesButton:
        return yesShown_;
    case NoButton:
        return noShown_;
    case CancelButton:
        return cancelShown_;
    default:
        return false;
    }
}

std::string TerminalWindowSystem::composeLine() const
{
    std::string line = status_;
    if (barShown_)
        line += "  " + drawBar(position_);
    if (yesShown_)
        line += "   [y] Yes";
    if (noShown_)
        line += "   [n] No";
    if (cancelShown_)
        line += "   [c] Cancel";
    return line;
}

void TerminalWindowSystem::endOpenLine()
{
    if (lineOpen_) {
        fputc('\n', output_);
        lineOpen_ = false;
    }
}

void TerminalWindowSystem::flush()
{
    if (!shown_ || !dirty_)
        return;
    std::string line = composeLine();
    if (line == lastLine_) {
        dirty_ = false;
        return;
    }
    bool progressUpdate = barShown_ && lastLineHadBar_;
    uint32_t now = millisecondTicks();
    if (outputIsTerminal_) {
        if (progressUpdate && lineOpen_)
            fputs("\r\033[K", output_);
        else
            endOpenLine();
        fputs(line.c_str(), output_);
        // The download line stays open to be redrawn in place.
        if (barShown_)
            lineOpen_ = true;
        else
            fputc('\n', output_);
    } else {
        // A transcript gets the download line when the bar moves a percent,
        // or once a second while it does not.
        if (progressUpdate && position_ / 10 == lastPercent_ && now - lastPrintTime_ < TranscriptProgressIntervalMs)
            return;
        fputs(line.c_str(), output_);
        fputc('\n', output_);
    }
    fflush(output_);
    dirty_ = false;
    lastLine_ = line;
    lastLineHadBar_ = barShown_;
    lastPercent_ = position_ / 10;
    lastPrintTime_ = now;
}

void TerminalWindowSystem::messageBox(const char* text)
{
    dirty_ = true;
    flush();
    endOpenLine();
    fprintf(output_, "%s   [Enter]\n", flatten(utf8FromWindows1252(text)).c_str());
    fflush(output_);
    waitForEnter();
}

void TerminalWindowSystem::readAvailableInput()
{
    if (inputEnded_)
        return;
    pollfd request = {input_, POLLIN, 0};
    if (poll(&request, 1, 0) <= 0)
        return;
    char bytes[64];
    ssize_t count = read(input_, bytes, sizeof bytes);
    if (count == 0 || (count < 0 && errno != EINTR && errno != EAGAIN)) {
        inputEnded_ = true;
        return;
    }
    if (count < 0)
        return;
    // On a terminal an escape sequence (an arrow key, say) arrives in one
    // read; only a lone Esc is the cancel key.
    if (inputIsTerminal_ && count > 1 && bytes[0] == EscapeKey)
        return;
    pendingInput_.append(bytes, size_t(count));
}

namespace {

bool isEnter(char key)
{
    return key == '\r' || key == '\n';
}

} // namespace

void TerminalWindowSystem::waitForEnter()
{
    for (;;) {
        size_t enter = pendingInput_.find_first_of("\r\n");
        if (inputIsTerminal_) {
            // Keys typed at a message box are for it alone.
            pendingInput_.erase(0, enter == std::string::npos ? pendingInput_.size() : enter + 1);
            if (enter != std::string::npos)
                return;
        } else if (enter != std::string::npos) {
            // A script's button keys wait for their buttons; only the Enter goes.
            bool crlf = pendingInput_[enter] == '\r' && enter + 1 < pendingInput_.size() &&
                        pendingInput_[enter + 1] == '\n';
            pendingInput_.erase(enter, crlf ? 2 : 1);
            return;
        }
        if (inputEnded_)
            return;
        pollfd request = {input_, POLLIN, 0};
        poll(&request, 1, -1);
        readAvailableInput();
    }
}

int TerminalWindowSystem::takeMessage(int* messageId)
{
    flush();
    readAvailableInput();
    bool buttonKeyWaiting = false;
    for (size_t at = 0; at < pendingInput_.size();) {
        char key = pendingInput_[at];
        if (key == InterruptKey && inputIsTerminal_) {
            pendingInput_.erase(at, 1);
            *messageId = QuitMessage;
            return 1;
        }
        int command = commandForKey(key);
        // One answer per question: a second key waits for the next question.
        bool answerable = command == CancelButton || !answered_;
        if (command && shown_ && buttonShown(command) && answerable) {
            pendingInput_.erase(at, 1);
            if (command == YesButton || command == NoButton)
                answered_ = true;
            onDialogCommand(command);
            *messageId = CommandMessage;
            return 1;
        }
        // A script's keys wait for their buttons and its Enters for their
        // message boxes; at a terminal a key that fits nothing is dropped.
        if (!inputIsTerminal_ && (command || isEnter(key))) {
            if (command) {
                buttonKeyWaiting = true;
                break;
            }
            ++at;
            continue;
        }
        pendingInput_.erase(at, 1);
    }
    bool questionOpen = shown_ && yesShown_ && noShown_ && !answered_;
    if (inputEnded_ && !buttonKeyWaiting && questionOpen && !quitReported_) {
        quitReported_ = true;
        *messageId = QuitMessage;
        return 1;
    }
    return 0;
}

uint32_t TerminalWindowSystem::currentTime()
{
    return millisecondTicks();
}

void TerminalWindowSystem::idle(unsigned milliseconds)
{
    flush();
    sleepMs(milliseconds);
}

void TerminalWindowSystem::enterRawMode()
{
    if (!inputIsTerminal_ || rawMode_)
        return;
    if (tcgetattr(input_, &savedModes_) != 0)
        return;
    termios raw = savedModes_;
    // Keys one by one, unechoed; Ctrl-C arrives as a key so that the modes
    // are restored on the way out.
    raw.c_lflag &= ~tcflag_t(ICANON | ECHO | ISIG);
    raw.c_cc[VMIN] = 1;
    raw.c_cc[VTIME] = 0;
    if (tcsetattr(input_, TCSANOW, &raw) == 0)
        rawMode_ = true;
}

void TerminalWindowSystem::leaveRawMode()
{
    if (rawMode_)
        tcsetattr(input_, TCSANOW, &savedModes_);
    rawMode_ = false;
}
