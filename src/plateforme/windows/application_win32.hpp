#pragma once

#include "commun/resultat.hpp"
#include "plateforme/application.hpp"
#include "plateforme/windows/moteur_webview2.hpp"

#include <windows.h>

#include <WebView2.h>

#include <filesystem>
#include <functional>
#include <memory>

namespace quillmoor::plateforme::systeme {

// Makes the web engine's environment, once, on the event-loop thread; `fait`
// hears the environment (which it may keep) or why there is none, on that
// thread, then or later.
using FabriqueDEnvironnement =
    std::function<void(std::function<void(Resultat<ICoreWebView2Environment*> environnement)> fait)>;

// The engine found at start-up, its profile in `dossier_des_donnees`.
[[nodiscard]] FabriqueDEnvironnement environnement_du_moteur(std::shared_ptr<MoteurWebView2> moteur,
                                                             std::filesystem::path dossier_des_donnees);

// The Win32 application: the single instance (named mutex and pipe), the message
// loop as the event loop, labelled windows and a WebView2 view in each. The
// windows show `icone` (none: the system's).
[[nodiscard]] std::unique_ptr<Application> creer_application_win32(const ReglagesDesFacilites& reglages,
                                                                   FabriqueDEnvironnement environnement,
                                                                   HICON icone = nullptr);

} // namespace quillmoor::plateforme::systeme
