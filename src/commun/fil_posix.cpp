/*
 * Runs a function on a thread with a chosen stack size and joins it before returning. The pthread
 * calls return their error number directly, so errno is not read.
 */
#include "commun/fil.hpp"

#include <pthread.h>

#include <cstring>

namespace quillmoor {
namespace {

void* executer(void* donnees)
{
    (*static_cast<const std::function<void()>*>(donnees))();
    return nullptr;
}

// Destroys the attributes on every return path, but only if their initialisation succeeded.
// `valeur` must stay declared before `pret`, whose initialiser fills it.
struct Attributs {
    pthread_attr_t valeur{};
    bool pret = pthread_attr_init(&valeur) == 0;
    Attributs() = default;
    Attributs(const Attributs&) = delete;
    Attributs& operator=(const Attributs&) = delete;
    ~Attributs()
    {
        if (pret) {
            pthread_attr_destroy(&valeur);
        }
    }
};

} // namespace

Resultat<void> sur_un_fil_a_grande_pile(std::size_t pile, const std::function<void()>& travail)
{
    Attributs attributs;
    if (!attributs.pret) {
        return Echec("pthread_attr_init");
    }
    if (const int e = pthread_attr_setstacksize(&attributs.valeur, pile); e != 0) {
        return Echec(std::strerror(e));
    }
    pthread_t fil{};
    // Passing the address of `travail` is sound because the join below outlasts its use.
    if (const int e = pthread_create(&fil, &attributs.valeur, executer, const_cast<std::function<void()>*>(&travail));
        e != 0) {
        return Echec(std::strerror(e));
    }
    pthread_join(fil, nullptr);
    return {};
}

} // namespace quillmoor
