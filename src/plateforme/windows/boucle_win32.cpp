// The event loop: the thread's message loop. Work from any thread waits in a
// queue, one posted message for each; timers are the loop window's own.
#include "commun/diagnostic.hpp"
#include "plateforme/windows/application_win32_interne.hpp"
#include "plateforme/windows/texte_windows.hpp"

#include <fmt/format.h>

#include <algorithm>

namespace quillmoor::plateforme::systeme::win32 {

Resultat<void> ApplicationWin32::creer_la_fenetre_de_la_boucle()
{
    WNDCLASSEXW classe{};
    classe.cbSize = sizeof(classe);
    classe.lpfnWndProc = procedure_de_la_boucle;
    classe.hInstance = ::GetModuleHandleW(nullptr);
    classe.lpszClassName = classe_de_la_boucle;
    if (::RegisterClassExW(&classe) == 0 && ::GetLastError() != ERROR_CLASS_ALREADY_EXISTS) {
        return Echec(fmt::format("boucle impossible : {}", texte_de_l_erreur(::GetLastError())));
    }
    // Message-only: never shown, never enumerated, reached by its handle alone.
    fenetre_de_la_boucle_ = ::CreateWindowExW(0, classe_de_la_boucle, L"", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr,
                                              ::GetModuleHandleW(nullptr), this);
    if (fenetre_de_la_boucle_ == nullptr) {
        return Echec(fmt::format("boucle impossible : {}", texte_de_l_erreur(::GetLastError())));
    }
    ::SetWindowLongPtrW(fenetre_de_la_boucle_, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(this));
    // What was posted before the loop existed.
    std::size_t en_attente = 0;
    {
        const std::lock_guard verrou(verrou_);
        en_attente = file_.size();
    }
    for (std::size_t i = 0; i < en_attente; ++i) {
        ::PostMessageW(fenetre_de_la_boucle_, message_de_travail, 0, 0);
    }
    return {};
}

void ApplicationWin32::sur_la_boucle(std::function<void()> travail)
{
    HWND boucle = nullptr;
    {
        const std::lock_guard verrou(verrou_);
        file_.push_back(std::move(travail));
        boucle = fenetre_de_la_boucle_;
    }
    if (boucle != nullptr) {
        ::PostMessageW(boucle, message_de_travail, 0, 0);
    }
}

void ApplicationWin32::faire_le_travail_suivant()
{
    // One message per piece of work: it keeps its place among the window
    // messages posted around it (a close request, say).
    std::function<void()> travail;
    {
        const std::lock_guard verrou(verrou_);
        if (file_.empty()) {
            return;
        }
        travail = std::move(file_.front());
        file_.pop_front();
    }
    travail();
}

void ApplicationWin32::apres(std::chrono::milliseconds delai, std::function<void()> travail)
{
    // A timer belongs to the thread of its window: it is set from the loop.
    const auto ms = static_cast<UINT>(std::clamp<long long>(delai.count(), USER_TIMER_MINIMUM, USER_TIMER_MAXIMUM));
    sur_la_boucle([this, ms, travail = std::move(travail)]() mutable {
        const UINT_PTR id = prochaine_minuterie_++;
        if (::SetTimer(fenetre_de_la_boucle_, id, ms, nullptr) == 0) {
            diagnostic("coquille", fmt::format("minuterie impossible : {}", texte_de_l_erreur(::GetLastError())));
            return;
        }
        minuteries_.emplace(id, std::move(travail));
    });
}

LRESULT CALLBACK ApplicationWin32::procedure_de_la_boucle(HWND hwnd, UINT message, WPARAM w, LPARAM l)
{
    auto* a = reinterpret_cast<ApplicationWin32*>(::GetWindowLongPtrW(hwnd, GWLP_USERDATA));
    if (a == nullptr) {
        return ::DefWindowProcW(hwnd, message, w, l);
    }
    switch (message) {
    case message_de_travail: a->faire_le_travail_suivant(); return 0;
    case WM_TIMER: {
        ::KillTimer(hwnd, w);
        const auto it = a->minuteries_.find(w);
        if (it != a->minuteries_.end()) {
            auto travail = std::move(it->second);
            a->minuteries_.erase(it);
            travail();
        }
        return 0;
    }
    default: return ::DefWindowProcW(hwnd, message, w, l);
    }
}

void ApplicationWin32::sortir(int statut)
{
    statut_ = statut;
    sur_la_boucle([] { ::PostQuitMessage(0); });
}

void ApplicationWin32::redemarrer()
{
    redemarrage_ = true;
    sortir(0);
}

int ApplicationWin32::tourner()
{
    MSG message{};
    while (::GetMessageW(&message, nullptr, 0, 0) > 0) {
        ::TranslateMessage(&message);
        ::DispatchMessageW(&message);
    }
    return statut_;
}

int ApplicationWin32::relancer()
{
    // The program at its path, with that path alone: the first launch's
    // arguments (a sign-in link already used) must not be handed over again.
    // The single instance is given back first, for the new program to take.
    instance_.reset();
    std::wstring ligne = L"\"" + executable_.wstring() + L"\"";
    STARTUPINFOW demarrage{};
    demarrage.cb = sizeof(demarrage);
    PROCESS_INFORMATION processus{};
    if (::CreateProcessW(executable_.c_str(), ligne.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &demarrage,
                         &processus) == 0) {
        diagnostic("coquille", fmt::format("redemarrage impossible : {}", texte_de_l_erreur(::GetLastError())));
        return 1;
    }
    ::CloseHandle(processus.hThread);
    ::CloseHandle(processus.hProcess);
    return 0;
}

} // namespace quillmoor::plateforme::systeme::win32
