#pragma once

// Owning wrappers for libarchive handles, and the locale the tar code must run in.

#include <archive.h>
#include <archive_entry.h>
#include <clocale>
#include <locale.h>

#include <memory>

namespace quillmoor::interface {

struct LibererArchiveLue {
    void operator()(archive* a) const { archive_read_free(a); }
};
struct LibererArchiveEcrite {
    void operator()(archive* a) const { archive_write_free(a); }
};
struct LibererEntree {
    void operator()(archive_entry* e) const { archive_entry_free(e); }
};

using ArchiveLue = std::unique_ptr<archive, LibererArchiveLue>;
using ArchiveEcrite = std::unique_ptr<archive, LibererArchiveEcrite>;
using EntreeArchive = std::unique_ptr<archive_entry, LibererEntree>;

// libarchive converts PAX (UTF-8) names to the current locale's character set; in
// the "C" locale every non-ASCII name would fail. Bundle names are UTF-8 whatever
// the user's locale, so the calling thread works in C.UTF-8 for the handle's life.
// Create it before the archive handle: libarchive reads the charset once per handle.
class LocaleUtf8 {
public:
    LocaleUtf8() : locale_(newlocale(LC_CTYPE_MASK, "C.UTF-8", static_cast<locale_t>(nullptr)))
    {
        if (locale_ != static_cast<locale_t>(nullptr)) {
            precedente_ = uselocale(locale_);
        }
    }
    LocaleUtf8(const LocaleUtf8&) = delete;
    LocaleUtf8& operator=(const LocaleUtf8&) = delete;
    ~LocaleUtf8()
    {
        if (locale_ != static_cast<locale_t>(nullptr)) {
            uselocale(precedente_);
            freelocale(locale_);
        }
    }

private:
    locale_t locale_;
    locale_t precedente_ = static_cast<locale_t>(nullptr);
};

} // namespace quillmoor::interface
