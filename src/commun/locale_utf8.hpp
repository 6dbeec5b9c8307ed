#pragma once

namespace quillmoor {

// libarchive converts PAX (UTF-8) names to the current locale's character set; in
// the "C" locale every non-ASCII name would fail. Bundle names are UTF-8 whatever
// the user's locale, so the calling thread works in a UTF-8 locale for the
// object's life. Create it before the archive handle: libarchive reads the
// charset once per handle. Where the system has no such locale, names are read
// with libarchive's UTF-8 getters and this does nothing.
class LocaleUtf8 {
public:
    LocaleUtf8();
    LocaleUtf8(const LocaleUtf8&) = delete;
    LocaleUtf8& operator=(const LocaleUtf8&) = delete;
    ~LocaleUtf8();

private:
    void* locale_ = nullptr;
    void* precedente_ = nullptr;
};

} // namespace quillmoor
