// A limit on the size of the files this process writes, so that a save
// file's writes fail part-way through a body, as on a disk that fills up
// mid-download. The limit holds while the object lives.
#pragma once

class FileSizeLimit {
public:
    explicit FileSizeLimit(long bytes);
    ~FileSizeLimit();
    FileSizeLimit(const FileSizeLimit&) = delete;
    FileSizeLimit& operator=(const FileSizeLimit&) = delete;

    // False where the system has no such limit (Windows): writes are not
    // limited then.
    bool active() const { return active_; }

private:
    bool active_ = false;
    unsigned long long previous_ = 0;
    void (*previousHandler_)(int) = nullptr;
};
