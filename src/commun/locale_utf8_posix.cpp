/*
 * Puts the calling thread in a UTF-8 locale and restores the former one on destruction, which must
 * happen on the same thread.
 */
#include "commun/locale_utf8.hpp"

#include <clocale>
#include <locale.h>

namespace quillmoor {

LocaleUtf8::LocaleUtf8()
{
    locale_t l = newlocale(LC_CTYPE_MASK, "C.UTF-8", static_cast<locale_t>(nullptr));
    if (l != static_cast<locale_t>(nullptr)) {
        locale_ = l;
        precedente_ = uselocale(l);
    }
}

LocaleUtf8::~LocaleUtf8()
{
    if (locale_ != nullptr) {
        // The thread leaves the locale before it is freed.
        uselocale(static_cast<locale_t>(precedente_));
        freelocale(static_cast<locale_t>(locale_));
    }
}

const char* LocaleUtf8::jeu_des_noms_bruts()
{
    return nullptr;
}

} // namespace quillmoor
