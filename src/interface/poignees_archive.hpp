#pragma once

// Owning wrappers for libarchive handles, and the locale the tar code must run in.

#include <archive.h>
#include <archive_entry.h>

#include "commun/locale_utf8.hpp"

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

// The tar code runs in a UTF-8 locale for the handle's life (see commun/locale_utf8.hpp).
using quillmoor::LocaleUtf8;

} // namespace quillmoor::interface
