#include "commun/locale_utf8.hpp"

namespace quillmoor {

// The C runtime has no per-thread UTF-8 locale here: the names go through
// libarchive's UTF-8 getters and setters instead, which ignore the locale. Plain
// tar names would otherwise be read in the ANSI code page.
LocaleUtf8::LocaleUtf8() = default;
LocaleUtf8::~LocaleUtf8() = default;

const char* LocaleUtf8::jeu_des_noms_bruts()
{
    return "UTF-8";
}

} // namespace quillmoor
