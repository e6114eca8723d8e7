// The updater's dialog in a terminal (Linux). One line shows the dialog: the
// status text, the bar drawn in text and the keys of the visible buttons,
// y (Yes), n (No), c or Esc (Cancel). A message box is a line that waits for
// Enter. Texts are converted from Windows-1252 to UTF-8.
//
// On a terminal the keys are read raw (Ctrl-C quits) and the download line is
// redrawn in place. Otherwise the output is a transcript, one line per change
// (the download line at most once a second unless the bar moves a percent),
// and the input may be a pipe, read without blocking: there a button key
// waits until its button is shown and an Enter until a message box opens, so
// a script can answer ahead ("yn\n": Yes to the first question, No to the
// next, Enter for the box after it). When the input ends while a question
// waits for its answer, the front end reports a quit, as a closed session
// would.
#pragma once

#include "updater/window_system.h"

#include <cstdio>
#include <string>
#include <termios.h>

class TerminalWindowSystem : public WindowSystem {
public:
    explicit TerminalWindowSystem(FILE* output = stdout, int inputDescriptor = 0);
    ~TerminalWindowSystem() override;
    TerminalWindowSystem(const TerminalWindowSystem&) = delete;
    TerminalWindowSystem& operator=(const TerminalWindowSystem&) = delete;

    void initCommonControls() override {}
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

private:
    std::string composeLine() const;
    void flush();
    void endOpenLine();
    void readAvailableInput();
    // Blocks until a line of input (or its end) has been read.
    void waitForEnter();
    bool buttonShown(int controlId) const;
    void enterRawMode();
    void leaveRawMode();

    FILE* output_;
    int input_;
    bool outputIsTerminal_;
    bool inputIsTerminal_;
    bool rawMode_ = false;
    termios savedModes_{};

    bool shown_ = false;
    std::string status_;
    bool yesShown_ = true;
    bool noShown_ = true;
    bool cancelShown_ = true;
    bool barShown_ = true;
    int position_ = 0;

    bool dirty_ = false;
    std::string lastLine_;
    bool lastLineHadBar_ = false;
    int lastPercent_ = -1;
    uint32_t lastPrintTime_ = 0;
    bool lineOpen_ = false;

    std::string pendingInput_;
    bool inputEnded_ = false;
    bool quitReported_ = false;
    bool answered_ = false;
};
