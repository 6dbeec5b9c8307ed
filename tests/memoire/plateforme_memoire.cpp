#include "memoire/plateforme_memoire.hpp"

#include <algorithm>

namespace quillmoor::memoire {

std::vector<std::string> CoquilleMemoire::fenetres() const
{
    std::vector<std::string> labels;
    for (const auto& [label, etat] : etats) {
        labels.push_back(label);
    }
    return labels;
}

Resultat<void> CoquilleMemoire::demander(std::string_view label, plateforme::DemandeFenetre demande)
{
    demandes.emplace_back(label, demande);
    auto it = etats.find(std::string(label));
    if (it == etats.end()) {
        return Echec("fenetre introuvable");
    }
    if (std::ranges::find(demandes_en_echec, demande) != demandes_en_echec.end()) {
        return Echec("demande refusee");
    }
    using plateforme::DemandeFenetre;
    auto& e = it->second;
    switch (demande) {
    case DemandeFenetre::montrer: e.visible = true; break;
    case DemandeFenetre::cacher: e.visible = false; break;
    case DemandeFenetre::focus: e.focus = true; break;
    case DemandeFenetre::minimiser: e.minimisee = true; break;
    case DemandeFenetre::deminimiser: e.minimisee = false; break;
    case DemandeFenetre::basculer_maximisation: e.maximisee = !e.maximisee; break;
    case DemandeFenetre::fermer: etats.erase(it); break;
    case DemandeFenetre::commencer_deplacement: break;
    }
    return {};
}

Resultat<plateforme::EtatFenetre> CoquilleMemoire::etat_de_la_fenetre(std::string_view label) const
{
    auto it = etats.find(std::string(label));
    if (it == etats.end()) {
        return Echec("fenetre introuvable");
    }
    return it->second;
}

Resultat<void> CoquilleMemoire::emettre(std::string_view label, std::string_view evenement, std::string_view charge)
{
    if (!fenetre_existe(label)) {
        return Echec("fenetre introuvable");
    }
    emissions.push_back(Emission{std::string(label), std::string(evenement), std::string(charge)});
    return {};
}

void CoquilleMemoire::sur_la_boucle(std::function<void()> travail)
{
    {
        std::scoped_lock v(verrou_);
        boucle_.push_back(std::move(travail));
    }
    signal_.notify_all();
}

bool CoquilleMemoire::executer_la_boucle(std::chrono::milliseconds attente)
{
    std::deque<std::function<void()>> a_faire;
    {
        std::unique_lock v(verrou_);
        if (!signal_.wait_for(v, attente, [&] { return !boucle_.empty(); })) {
            return false;
        }
        a_faire.swap(boucle_);
    }
    for (auto& t : a_faire) {
        t();
    }
    return true;
}

Resultat<plateforme::ReponseHttp> ClientHttpMemoire::envoyer(const plateforme::RequeteHttp& requete,
                                                            const plateforme::RecevoirUnMorceau& recevoir,
                                                            const std::atomic<bool>*)
{
    {
        std::scoped_lock v(verrou);
        requetes.push_back(requete);
    }
    if (erreur) {
        return Echec(*erreur);
    }
    // Two pieces, so the caller's assembling of chunks is exercised.
    const std::string_view c = corps;
    if (!recevoir(c.substr(0, c.size() / 2)) || !recevoir(c.substr(c.size() / 2))) {
        return Echec("transfert interrompu");
    }
    return reponse;
}

} // namespace quillmoor::memoire
