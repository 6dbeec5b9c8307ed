// libcurl, loaded the first time the program uses it rather than when it
// starts: curl and the libraries it brings (OpenSSL, LDAP, SASL, SSH, Kerberos,
// RTMP) cost the dynamic loader several milliseconds of every launch, second
// launches included, before the first request is due. The program is not
// linked with libcurl; these definitions of the functions it calls load the
// library once (libcurl is thread-safe to set up, so any thread may be first)
// and pass each call on. When it cannot be loaded, curl_global_init fails and
// the HTTP client says so; nothing else is called before that succeeds.
// WebKitGTK's link flags export the program's symbols, these ones included: should
// libcurl call its own public functions through them, each still reaches
// libcurl's own definition (taken from its handle).
#define CURL_DISABLE_TYPECHECK // the checking macros would rename the definitions below
#include <curl/curl.h>
#include <dlfcn.h>

#include <cstdarg>
#include <cstdio>

namespace {

template <class F> F lire(void* bibliotheque, const char* nom)
{
    return reinterpret_cast<F>(dlsym(bibliotheque, nom));
}

struct Curl {
    decltype(&curl_global_init) global_init = nullptr;
    decltype(&curl_easy_strerror) easy_strerror = nullptr;
    decltype(&curl_multi_strerror) multi_strerror = nullptr;
    decltype(&curl_share_strerror) share_strerror = nullptr;
    decltype(&curl_easy_init) easy_init = nullptr;
    decltype(&curl_easy_cleanup) easy_cleanup = nullptr;
    decltype(&curl_easy_reset) easy_reset = nullptr;
    decltype(&curl_easy_perform) easy_perform = nullptr;
    decltype(&curl_easy_setopt) easy_setopt = nullptr;
    decltype(&curl_easy_getinfo) easy_getinfo = nullptr;
    decltype(&curl_multi_init) multi_init = nullptr;
    decltype(&curl_multi_cleanup) multi_cleanup = nullptr;
    decltype(&curl_multi_add_handle) multi_add_handle = nullptr;
    decltype(&curl_multi_remove_handle) multi_remove_handle = nullptr;
    decltype(&curl_multi_perform) multi_perform = nullptr;
    decltype(&curl_multi_poll) multi_poll = nullptr;
    decltype(&curl_multi_wakeup) multi_wakeup = nullptr;
    decltype(&curl_multi_info_read) multi_info_read = nullptr;
    decltype(&curl_multi_setopt) multi_setopt = nullptr;
    decltype(&curl_share_init) share_init = nullptr;
    decltype(&curl_share_cleanup) share_cleanup = nullptr;
    decltype(&curl_share_setopt) share_setopt = nullptr;
    decltype(&curl_slist_append) slist_append = nullptr;
    decltype(&curl_slist_free_all) slist_free_all = nullptr;
    decltype(&curl_version) version = nullptr;
    decltype(&curl_version_info) version_info = nullptr;
    decltype(&curl_free) free = nullptr;
    bool complete = false;
};

// Kept for the life of the process: pool threads may be in a request while it exits.
const Curl& curl()
{
    static const Curl fonctions = [] {
        Curl c;
        void* b = dlopen("libcurl.so.4", RTLD_NOW | RTLD_LOCAL);
        if (b == nullptr) {
            return c;
        }
        c.global_init = lire<decltype(c.global_init)>(b, "curl_global_init");
        c.easy_strerror = lire<decltype(c.easy_strerror)>(b, "curl_easy_strerror");
        c.multi_strerror = lire<decltype(c.multi_strerror)>(b, "curl_multi_strerror");
        c.share_strerror = lire<decltype(c.share_strerror)>(b, "curl_share_strerror");
        c.easy_init = lire<decltype(c.easy_init)>(b, "curl_easy_init");
        c.easy_cleanup = lire<decltype(c.easy_cleanup)>(b, "curl_easy_cleanup");
        c.easy_reset = lire<decltype(c.easy_reset)>(b, "curl_easy_reset");
        c.easy_perform = lire<decltype(c.easy_perform)>(b, "curl_easy_perform");
        c.easy_setopt = lire<decltype(c.easy_setopt)>(b, "curl_easy_setopt");
        c.easy_getinfo = lire<decltype(c.easy_getinfo)>(b, "curl_easy_getinfo");
        c.multi_init = lire<decltype(c.multi_init)>(b, "curl_multi_init");
        c.multi_cleanup = lire<decltype(c.multi_cleanup)>(b, "curl_multi_cleanup");
        c.multi_add_handle = lire<decltype(c.multi_add_handle)>(b, "curl_multi_add_handle");
        c.multi_remove_handle = lire<decltype(c.multi_remove_handle)>(b, "curl_multi_remove_handle");
        c.multi_perform = lire<decltype(c.multi_perform)>(b, "curl_multi_perform");
        c.multi_poll = lire<decltype(c.multi_poll)>(b, "curl_multi_poll");
        c.multi_wakeup = lire<decltype(c.multi_wakeup)>(b, "curl_multi_wakeup");
        c.multi_info_read = lire<decltype(c.multi_info_read)>(b, "curl_multi_info_read");
        c.multi_setopt = lire<decltype(c.multi_setopt)>(b, "curl_multi_setopt");
        c.share_init = lire<decltype(c.share_init)>(b, "curl_share_init");
        c.share_cleanup = lire<decltype(c.share_cleanup)>(b, "curl_share_cleanup");
        c.share_setopt = lire<decltype(c.share_setopt)>(b, "curl_share_setopt");
        c.slist_append = lire<decltype(c.slist_append)>(b, "curl_slist_append");
        c.slist_free_all = lire<decltype(c.slist_free_all)>(b, "curl_slist_free_all");
        c.version = lire<decltype(c.version)>(b, "curl_version");
        c.version_info = lire<decltype(c.version_info)>(b, "curl_version_info");
        c.free = lire<decltype(c.free)>(b, "curl_free");
        c.complete = c.global_init && c.easy_strerror && c.multi_strerror && c.share_strerror && c.easy_init &&
                     c.easy_cleanup && c.easy_reset && c.easy_perform && c.easy_setopt && c.easy_getinfo &&
                     c.multi_init && c.multi_cleanup && c.multi_add_handle && c.multi_remove_handle &&
                     c.multi_perform && c.multi_poll && c.multi_wakeup && c.multi_info_read && c.multi_setopt &&
                     c.share_init && c.share_cleanup && c.share_setopt && c.slist_append && c.slist_free_all &&
                     c.version && c.version_info && c.free;
        return c;
    }();
    return fonctions;
}

// The one argument after an option, passed on with the type its number says:
// curl numbers options by the kind of value they take.
template <class Appel> auto avec_la_valeur(int option, va_list valeurs, Appel appel)
{
    if (option >= CURLOPTTYPE_OFF_T && option < CURLOPTTYPE_BLOB) {
        return appel(va_arg(valeurs, curl_off_t));
    }
    if (option >= CURLOPTTYPE_FUNCTIONPOINT && option < CURLOPTTYPE_OFF_T) {
        return appel(va_arg(valeurs, void (*)()));
    }
    if (option >= CURLOPTTYPE_OBJECTPOINT) {
        return appel(va_arg(valeurs, void*));
    }
    return appel(va_arg(valeurs, long));
}

} // namespace

// curl.h declares the parameter before each "..." as an enum (CURLoption and
// the like). Clang flags va_start after a parameter of a type that promotes;
// an enum is passed as the int it promotes to on every ABI the program runs
// on, and the signatures are curl's, not ours to change.
#ifdef __clang__
#pragma clang diagnostic push
#pragma clang diagnostic ignored "-Wvarargs"
#endif

extern "C" {

CURLcode curl_global_init(long drapeaux)
{
    return curl().complete ? curl().global_init(drapeaux) : CURLE_FAILED_INIT;
}

const char* curl_easy_strerror(CURLcode code)
{
    return curl().complete ? curl().easy_strerror(code) : "libcurl introuvable (libcurl.so.4)";
}

const char* curl_multi_strerror(CURLMcode code)
{
    return curl().complete ? curl().multi_strerror(code) : "libcurl introuvable (libcurl.so.4)";
}

const char* curl_share_strerror(CURLSHcode code)
{
    return curl().complete ? curl().share_strerror(code) : "libcurl introuvable (libcurl.so.4)";
}

CURL* curl_easy_init()
{
    return curl().complete ? curl().easy_init() : nullptr;
}

void curl_easy_cleanup(CURL* easy)
{
    if (easy != nullptr) {
        curl().easy_cleanup(easy);
    }
}

void curl_easy_reset(CURL* easy)
{
    curl().easy_reset(easy);
}

CURLcode curl_easy_perform(CURL* easy)
{
    return curl().easy_perform(easy);
}

CURLcode curl_easy_setopt(CURL* easy, CURLoption option, ...)
{
    va_list valeurs;
    va_start(valeurs, option);
    const CURLcode code = avec_la_valeur(option, valeurs, [&](auto v) { return curl().easy_setopt(easy, option, v); });
    va_end(valeurs);
    return code;
}

CURLcode curl_easy_getinfo(CURL* easy, CURLINFO info, ...)
{
    va_list valeurs;
    va_start(valeurs, info);
    void* cible = va_arg(valeurs, void*); // always where to write the answer
    va_end(valeurs);
    return curl().easy_getinfo(easy, info, cible);
}

CURLM* curl_multi_init()
{
    return curl().complete ? curl().multi_init() : nullptr;
}

CURLMcode curl_multi_cleanup(CURLM* multi)
{
    return multi != nullptr ? curl().multi_cleanup(multi) : CURLM_BAD_HANDLE;
}

CURLMcode curl_multi_add_handle(CURLM* multi, CURL* easy)
{
    return curl().multi_add_handle(multi, easy);
}

CURLMcode curl_multi_remove_handle(CURLM* multi, CURL* easy)
{
    return curl().multi_remove_handle(multi, easy);
}

CURLMcode curl_multi_perform(CURLM* multi, int* en_cours)
{
    return curl().multi_perform(multi, en_cours);
}

CURLMcode curl_multi_poll(CURLM* multi, curl_waitfd extra[], unsigned int nombre, int delai_ms, int* prets)
{
    return curl().multi_poll(multi, extra, nombre, delai_ms, prets);
}

CURLMcode curl_multi_wakeup(CURLM* multi)
{
    return curl().multi_wakeup(multi);
}

CURLMsg* curl_multi_info_read(CURLM* multi, int* restants)
{
    return curl().multi_info_read(multi, restants);
}

CURLMcode curl_multi_setopt(CURLM* multi, CURLMoption option, ...)
{
    va_list valeurs;
    va_start(valeurs, option);
    const CURLMcode code =
        avec_la_valeur(option, valeurs, [&](auto v) { return curl().multi_setopt(multi, option, v); });
    va_end(valeurs);
    return code;
}

CURLSH* curl_share_init()
{
    return curl().complete ? curl().share_init() : nullptr;
}

CURLSHcode curl_share_cleanup(CURLSH* partage)
{
    return partage != nullptr ? curl().share_cleanup(partage) : CURLSHE_INVALID;
}

CURLSHcode curl_share_setopt(CURLSH* partage, CURLSHoption option, ...)
{
    va_list valeurs;
    va_start(valeurs, option);
    CURLSHcode code = CURLSHE_BAD_OPTION;
    // The branches differ only in the type of the argument they read.
    // NOLINTBEGIN(bugprone-branch-clone)
    switch (option) {
    case CURLSHOPT_SHARE:
    case CURLSHOPT_UNSHARE: code = curl().share_setopt(partage, option, va_arg(valeurs, long)); break;
    case CURLSHOPT_LOCKFUNC:
    case CURLSHOPT_UNLOCKFUNC: code = curl().share_setopt(partage, option, va_arg(valeurs, void (*)())); break;
    default: code = curl().share_setopt(partage, option, va_arg(valeurs, void*)); break;
    }
    // NOLINTEND(bugprone-branch-clone)
    va_end(valeurs);
    return code;
}

curl_slist* curl_slist_append(curl_slist* liste, const char* ligne)
{
    return curl().complete ? curl().slist_append(liste, ligne) : nullptr;
}

void curl_slist_free_all(curl_slist* liste)
{
    if (liste != nullptr) {
        curl().slist_free_all(liste);
    }
}

char* curl_version()
{
    return curl().complete ? curl().version() : nullptr;
}

curl_version_info_data* curl_version_info(CURLversion age)
{
    return curl().complete ? curl().version_info(age) : nullptr;
}

void curl_free(void* p)
{
    if (p != nullptr) {
        curl().free(p);
    }
}
}

#ifdef __clang__
#pragma clang diagnostic pop
#endif
