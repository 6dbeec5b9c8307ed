#pragma once

namespace quillmoor {

// libarchive converts PAX (UTF-8) names to the current locale's character set; in
// the "C" locale every non-ASCII name would fail. Bundle names are UTF-8 whatever
// the user's locale, so the calling thread works in a UTF-8 locale for the
// object's life. Create it before the archive handle: libarchive reads the
// charset once per handle. Where the system has no such locale, names are read
// with libarchive's UTF-8 getters, the handle told that plain names are UTF-8
// too, and this does nothing.
class LocaleUtf8 {
public:
    LocaleUtf8();
    LocaleUtf8(const LocaleUtf8&) = delete;
    LocaleUtf8& operator=(const LocaleUtf8&) = delete;
    ~LocaleUtf8();

    // The character set to declare to libarchive (its tar "hdrcharset" option) for
    // names stored as plain bytes, where no UTF-8 locale makes them read as UTF-8;
    // null where the locale does it.
    [[nodiscard]] static const char* jeu_des_noms_bruts();

private:
    void* locale_ = nullptr;
    void* precedente_ = nullptr;
};

} // namespace quillmoor
