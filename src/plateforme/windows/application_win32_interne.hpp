/*
 * Work from other threads enters through one queue guarded by a mutex; the loop's hidden window
 * takes it out one item per message, on the loop's thread. Windows live in a map keyed by label,
 * each entry holding its handle, its view and what must be restored later. The timer table needs
 * no lock because it is touched from the loop alone. Leaving stores a status first, then queues
 * the quit, so the message loop can end and return that status. The static window procedures exist
 * because Win32 callbacks carry no object.
 */
#pragma once

// The Win32 application's state, shared by the files that each hold one side
// of it: its life and loop, the windows and their geometry, their events, and
// their views. Only those files include it.
#include "plateforme/windows/application_win32.hpp"
#include "plateforme/windows/instance_unique.hpp"
#include "plateforme/windows/vue_webview2.hpp"

#include <wrl/client.h>

#include <atomic>
#include <deque>
#include <filesystem>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

namespace quillmoor::plateforme::systeme::win32 {

inline constexpr const wchar_t* classe_des_fenetres = L"QuillmoorFenetre";
// Registering it accepts a class that already exists, so creating a second loop window in the same
// process does not fail.
inline constexpr const wchar_t* classe_de_la_boucle = L"QuillmoorBoucle";
// Posted to the loop's window: work is waiting in the queue.
inline constexpr UINT message_de_travail = WM_APP + 20;

// Movable but not copyable, because it owns its view. It lives as a map value, whose address stays
// the same until the entry is erased, so a Fenetre* survives the adding of other windows.
struct Fenetre {
    std::string label;
    HWND hwnd = nullptr;
    std::unique_ptr<VueWebView2> vue;
    std::string jeton;   // of its bridge script; empty: no bridge
    std::string accueil; // the address it opened with
    bool transparente = false;
    // No view yet: made once the engine's environment is there and, for a window
    // that waits for the main one, once the main page has started.
    bool apres_la_principale = false;
    std::vector<std::string> scripts_en_attente;
    // Logical sizes are multiplied by the window's scale factor to get pixels: 400 at 150% is 600.
    std::optional<Taille> minimum; // logical
    std::optional<Taille> maximum;
    // Windows shows a window it maximizes: a hidden one keeps the request for when it shows.
    bool maximiser_au_retour = false;
    bool plein_ecran = false;
    // Starts zeroed, length field included; Windows requires that field to hold the structure's
    // size before it fills or applies a placement.
    WINDOWPLACEMENT avant_le_plein_ecran{};
    LONG_PTR style_avant_le_plein_ecran = 0;
};

class ApplicationWin32 final : public Application {
public:
    ApplicationWin32(ReglagesDesFacilites reglages, FabriqueDEnvironnement environnement, HICON icone);
    ~ApplicationWin32() override;

    std::optional<int> transmettre_si_deja_lancee(int argc, char** argv) override;
    Resultat<int> executer(int argc, char** argv, Crochets crochets) override;
    std::string adresse_des_pages() const override { return std::string(origine_des_pages); }
    std::string expression_d_envoi() const override { return expression_d_envoi_webview2(); }

    // The loop (boucle_win32.cpp).
    void sur_la_boucle(std::function<void()> travail) override;
    // One-shot, callable from any thread. The delay is clamped to the system's timer limits, so 0
    // ms becomes 10 ms, and it starts counting when the loop reaches the request, not at the call.
    void apres(std::chrono::milliseconds delai, std::function<void()> travail) override;
    bool sur_le_fil_de_la_boucle() const override { return std::this_thread::get_id() == fil_de_la_boucle_; }
    // The status is stored before the quit is queued. PostQuitMessage acts on the calling thread's
    // loop, so it has to run as queued work, after whatever was queued earlier.
    void sortir(int statut) override;
    // Only raises the flag and leaves with status 0; starting the new process is relancer's part.
    void redemarrer() override;

    // Windows (fenetres_win32.cpp).
    bool fenetre_existe(std::string_view label) const override { return trouver(label) != nullptr; }
    std::vector<std::string> fenetres() const override;
    Resultat<void> demander(std::string_view label, DemandeFenetre demande) override;
    Resultat<EtatFenetre> etat_de_la_fenetre(std::string_view label) const override;
    Resultat<void> creer_une_fenetre(const NouvelleFenetre& nouvelle) override;

    // Geometry (geometrie_win32.cpp).
    std::vector<Moniteur> moniteurs() const override;
    Resultat<Point> position_exterieure(std::string_view label) const override;
    Resultat<Taille> taille_interieure(std::string_view label) const override;
    Resultat<double> facteur_d_echelle(std::string_view label) const override;
    Resultat<std::optional<Moniteur>> moniteur_de_la_fenetre(std::string_view label) const override;
    Resultat<std::optional<Moniteur>> moniteur_principal() const override;
    // The list of moniteurs() wrapped as a success: even an empty list is not a failure.
    Resultat<std::vector<Moniteur>> liste_des_moniteurs() const override { return moniteurs(); }
    Resultat<void> fixer_la_taille_physique(std::string_view label, Taille taille) override;
    Resultat<void> fixer_la_taille_logique(std::string_view label, Taille taille) override;
    Resultat<void> fixer_la_taille_minimale(std::string_view label, Taille logique) override;
    Resultat<void> fixer_la_taille_maximale(std::string_view label, std::optional<Taille> logique) override;
    Resultat<void> deplacer(std::string_view label, Point physique) override;
    Resultat<void> fixer_redimensionnable(std::string_view label, bool oui) override;
    Resultat<void> fixer_maximisable(std::string_view label, bool oui) override;
    Resultat<void> fixer_plein_ecran(std::string_view label, bool oui) override;

    // Views (vues_win32.cpp).
    Resultat<void> executer_un_script(std::string_view label, std::string_view script) override;
    Resultat<std::string> adresse_actuelle(std::string_view label) const override;
    std::string version_du_moteur() const override;

protected:
    Resultat<void> livrer_l_evenement(std::string_view label, std::string_view evenement,
                                      std::string_view charge_json) override;

private:
    // The loop (boucle_win32.cpp).
    Resultat<void> creer_la_fenetre_de_la_boucle();
    // Takes at most one item and releases the lock before running it, so the work may itself call
    // sur_la_boucle without deadlock. An empty queue is a no-op.
    void faire_le_travail_suivant();
    // Finds the object in the window's user data, which is set after creation; messages sent
    // during creation therefore go to the default procedure.
    static LRESULT CALLBACK procedure_de_la_boucle(HWND hwnd, UINT message, WPARAM w, LPARAM l);
    // Runs until WM_QUIT or a GetMessageW error. It returns statut_, since the quit message itself
    // carries 0 whatever the status.
    int tourner();
    // Returns 0 once the new process is created, 1 if it could not be. Closing the two handles
    // does not stop that process.
    int relancer();
    void fermer_les_fenetres();

    // Windows (fenetres_win32.cpp, evenements_win32.cpp).
    Resultat<void> enregistrer_la_classe();
    Resultat<Fenetre*> creer_la_fenetre(std::string label, const std::string& titre, Taille logique, DWORD style,
                                        DWORD style_etendu);
    void creer_la_principale();
    const Fenetre* trouver(std::string_view label) const;
    Fenetre* trouver_pour_changer(std::string_view label);
    Fenetre* trouver(HWND hwnd);
    static LRESULT CALLBACK procedure(HWND hwnd, UINT message, WPARAM w, LPARAM l);
    LRESULT traiter(Fenetre& f, UINT message, WPARAM w, LPARAM l);
    bool signaler(const std::string& label, TypeEvenementFenetre type);
    void centrer(HWND hwnd);
    void borner_la_taille(const Fenetre& f);

    // Views (vues_win32.cpp).
    void demander_l_environnement();
    void donner_sa_vue(Fenetre& f);
    void donner_leurs_vues();

    const ReglagesDesFacilites reglages_;
    FabriqueDEnvironnement fabrique_;
    HICON icone_ = nullptr;
    Crochets crochets_;
    // Initialized to the thread that constructs the object; sur_le_fil_de_la_boucle compares with
    // it.
    std::thread::id fil_de_la_boucle_ = std::this_thread::get_id();
    HWND fenetre_de_la_boucle_ = nullptr;
    std::mutex verrou_;
    // First in, first out, under verrou_. It may fill before the loop's window exists; creating
    // that window then posts one message for each item waiting.
    std::deque<std::function<void()>> file_;
    // Filled by queued work and emptied on WM_TIMER. An entry is moved out and erased before it
    // runs, so the work can set new timers.
    std::map<UINT_PTR, std::function<void()>> minuteries_;
    // Each timer takes the next number, 1 then 2, because setting a timer under an identifier
    // already in use on the window would replace the earlier one.
    UINT_PTR prochaine_minuterie_ = 1;
    // The transparent comparator lets a string_view find its window without building a string.
    std::map<std::string, Fenetre, std::less<>> fenetres_;
    Microsoft::WRL::ComPtr<ICoreWebView2Environment> environnement_;
    bool environnement_demande_ = false;
    std::optional<std::string> erreur_du_moteur_;
    bool principale_partie_ = false;
    bool construite_ = false;
    // Carries the exit status from sortir to tourner: after sortir(3), the loop ends and tourner
    // returns 3.
    std::atomic<int> statut_{0};
    std::atomic<bool> redemarrage_{false};
    std::unique_ptr<InstanceUnique> instance_;
    bool instance_demandee_ = false;
    // relancer puts it in quotes on the command line, so a path with spaces stays one argument.
    std::filesystem::path executable_;
};

} // namespace quillmoor::plateforme::systeme::win32
