#include "commun/locale_utf8.hpp"

namespace quillmoor {

// The C runtime has no per-thread UTF-8 locale here: the names go through
// libarchive's UTF-8 getters and setters instead, which ignore the locale.
LocaleUtf8::LocaleUtf8() = default;
LocaleUtf8::~LocaleUtf8() = default;

} // namespace quillmoor
