/*
 * Runs a function on a thread with a chosen stack reservation and waits for its end. The thread
 * receives only the address of `travail`, which stays valid because the caller is blocked until
 * then.
 */
#include "commun/fil.hpp"

#include <process.h>
#include <windows.h>

#include <memory>
#include <system_error>

namespace quillmoor {
namespace {

unsigned __stdcall executer(void* donnees)
{
    (*static_cast<const std::function<void()>*>(donnees))();
    return 0;
}

struct FermerLaPoignee {
    void operator()(void* poignee) const { ::CloseHandle(poignee); }
};

} // namespace

Resultat<void> sur_un_fil_a_grande_pile(std::size_t pile, const std::function<void()>& travail)
{
    // The size is what the thread reserves, not what it commits at once.
    const auto brute =
        ::_beginthreadex(nullptr, static_cast<unsigned>(pile), executer, const_cast<std::function<void()>*>(&travail),
                         STACK_SIZE_PARAM_IS_A_RESERVATION, nullptr);
    // _beginthreadex reports failure with 0 and sets errno.
    if (brute == 0) {
        return Echec(std::error_code(errno, std::generic_category()).message());
    }
    // The handle belongs to the caller and must be closed, which happens after the wait.
    const std::unique_ptr<void, FermerLaPoignee> fil(reinterpret_cast<HANDLE>(brute));
    ::WaitForSingleObject(fil.get(), INFINITE);
    return {};
}

} // namespace quillmoor
