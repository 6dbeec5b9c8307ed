#include "plateforme/linux/coffre_secret.hpp"

#include "plateforme/linux/erreur_glib.hpp"
#include "plateforme/linux/glib_ptr.hpp"

#include <fmt/format.h>
#include <libsecret/secret.h>

namespace quillmoor::plateforme::systeme {
namespace {

// Generic attributes, matched without the schema name, so the item is the one
// `secret-tool lookup service … user …` finds too.
const SecretSchema* schema()
{
    static const SecretSchema s = {
        "org.freedesktop.Secret.Generic",
        SECRET_SCHEMA_DONT_MATCH_NAME,
        {
            {"service", SECRET_SCHEMA_ATTRIBUTE_STRING},
            {"user", SECRET_SCHEMA_ATTRIBUTE_STRING},
            {nullptr, SECRET_SCHEMA_ATTRIBUTE_STRING},
        },
        0,
        nullptr,
        nullptr,
        nullptr,
        nullptr,
        nullptr,
        nullptr,
        nullptr,
    };
    return &s;
}

using ValeurPtr = Possede<SecretValue, secret_value_unref>;
using AttributsPtr = Possede<GHashTable, g_hash_table_unref>;

void liberer_les_elements(GList* elements)
{
    g_list_free_full(elements, g_object_unref);
}
using ElementsPtr = Possede<GList, liberer_les_elements>;

constexpr std::string_view sans_message = "erreur inconnue du coffre";
constexpr std::string_view trousseau_verrouille = "le trousseau est verrouille : le jeton ne peut pas etre lu";

// libsecret keeps one connection to the service, and the session that wraps
// secrets in transit, for the life of the process. When the keyring daemon
// restarts both are gone: every call fails ("The session wrapping the secret
// does not exist") or finds nothing. A call that fails is therefore made once
// more on a fresh connection.
template <class Operation> auto avec_reprise(Operation operation) -> decltype(operation())
{
    auto resultat = operation();
    if (!resultat) {
        secret_service_disconnect();
        resultat = operation();
    }
    return resultat;
}

Resultat<std::optional<std::string>> chercher(const EntreeDuTrousseau& entree)
{
    GError* erreur = nullptr;
    ObjetPtr<SecretService> service(secret_service_get_sync(SECRET_SERVICE_OPEN_SESSION, nullptr, &erreur));
    if (!service) {
        return Echec(texte_d_erreur(erreur, sans_message));
    }
    AttributsPtr attributs(secret_attributes_build(schema(), "service", entree.service.c_str(), "user",
                                                   entree.utilisateur.c_str(), nullptr));
    // Locked items too: an item the keyring will not open is a failure, not an
    // absent token (the page would take its user for signed out).
    ElementsPtr elements(secret_service_search_sync(
        service.get(), schema(), attributs.get(),
        static_cast<SecretSearchFlags>(SECRET_SEARCH_ALL | SECRET_SEARCH_LOAD_SECRETS), nullptr, &erreur));
    if (erreur != nullptr) {
        return Echec(texte_d_erreur(erreur, sans_message));
    }
    if (!elements) {
        // Tokens go to the default collection: while it is locked (a daemon
        // started again by the bus, before its user unlocks it), finding
        // nothing says nothing.
        ObjetPtr<SecretCollection> defaut(secret_collection_for_alias_sync(service.get(), SECRET_COLLECTION_DEFAULT,
                                                                           SECRET_COLLECTION_NONE, nullptr, &erreur));
        if (erreur != nullptr) {
            return Echec(texte_d_erreur(erreur, sans_message));
        }
        if (defaut && secret_collection_get_locked(defaut.get()) != 0) {
            return Echec(std::string(trousseau_verrouille));
        }
        return std::optional<std::string>{};
    }
    for (GList* e = elements.get(); e != nullptr; e = e->next) {
        auto* element = static_cast<SecretItem*>(e->data);
        if (secret_item_get_locked(element) != 0) {
            continue;
        }
        ValeurPtr valeur(secret_item_get_secret(element));
        if (!valeur) {
            return Echec(std::string("secret illisible dans le coffre"));
        }
        gsize longueur = 0;
        const gchar* octets = secret_value_get(valeur.get(), &longueur);
        return std::optional<std::string>(std::in_place, octets, longueur);
    }
    return Echec(std::string(trousseau_verrouille));
}

class CoffreSecret final : public Coffre {
public:
    Resultat<std::optional<std::string>> lire(const EntreeDuTrousseau& entree) override
    {
        return avec_reprise([&entree] { return chercher(entree); });
    }

    Resultat<void> ecrire(const EntreeDuTrousseau& entree, std::string_view secret) override
    {
        return avec_reprise([&entree, secret]() -> Resultat<void> {
            // The secret's length is given, so a token holding a NUL is kept whole.
            ValeurPtr valeur(secret_value_new(secret.data(), static_cast<gssize>(secret.size()), "text/plain"));
            const std::string libelle = fmt::format("{}.{}", entree.utilisateur, entree.service);
            GError* erreur = nullptr;
            if (secret_password_store_binary_sync(schema(), SECRET_COLLECTION_DEFAULT, libelle.c_str(), valeur.get(),
                                                  nullptr, &erreur, "service", entree.service.c_str(), "user",
                                                  entree.utilisateur.c_str(), nullptr) == 0) {
                return Echec(texte_d_erreur(erreur, sans_message));
            }
            return {};
        });
    }

    Resultat<bool> effacer(const EntreeDuTrousseau& entree) override
    {
        return avec_reprise([&entree]() -> Resultat<bool> {
            GError* erreur = nullptr;
            const gboolean efface =
                secret_password_clear_sync(schema(), nullptr, &erreur, "service", entree.service.c_str(), "user",
                                           entree.utilisateur.c_str(), nullptr);
            if (erreur != nullptr) {
                return Echec(texte_d_erreur(erreur, sans_message));
            }
            return efface != 0;
        });
    }
};

} // namespace

std::unique_ptr<Coffre> creer_coffre_secret()
{
    return std::make_unique<CoffreSecret>();
}

} // namespace quillmoor::plateforme::systeme
