// The WindowSystem of Windows: the modeless dialog of resource 101, its
// controls, message boxes and the thread's message queue.
#pragma once

#include "updater/window_system.h"

class Win32WindowSystem : public WindowSystem {
public:
    // `instance` is the module that holds the dialog resource.
    explicit Win32WindowSystem(void* instance) : instance_(instance) {}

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
    void* nativeDialog() override { return dialog_; }

private:
    void* instance_;
    void* dialog_ = nullptr;
};
