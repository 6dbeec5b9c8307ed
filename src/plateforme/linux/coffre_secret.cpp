/*
 * Reads, writes and deletes secrets through libsecret, each item being found by its service and
 * user attributes. The three operations share one schema, so what ecrire stores is what lire and
 * effacer look for. A lookup that finds nothing is followed by a second search, which tells a
 * locked item from an absent one. The calls are synchronous and block their thread until the
 * secret service answers.
 */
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
    // Static because callers receive a pointer to it. The attribute names identify items already
    // stored, so renaming one would leave those items unfound. The entry with a null name ends the
    // list.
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

constexpr std::string_view sans_message = "erreur inconnue du coffre";

constexpr std::string_view texte_verrouille = "trousseau verrouille : il n'a pas ete deverrouille";

using ListeDElementsPtr = Possede<GList, [](GList* liste) { g_list_free_full(liste, g_object_unref); }>;
using AttributsPtr = Possede<GHashTable, g_hash_table_unref>;

// Whether the store holds the entry under a lock, without asking to unlock it.
bool verrouillee(const EntreeDuTrousseau& entree)
{
    AttributsPtr attributs(secret_attributes_build(schema(), "service", entree.service.c_str(), "user",
                                                   entree.utilisateur.c_str(), nullptr));
    GError* erreur = nullptr;
    // SECRET_SEARCH_ALL returns every match instead of just one, so a locked item is seen even
    // behind an unlocked one. Without the unlock flag, locked items are listed as they are.
    ListeDElementsPtr elements(
        secret_service_search_sync(nullptr, schema(), attributs.get(), SECRET_SEARCH_ALL, nullptr, &erreur));
    ErreurPtr ignoree(erreur);
    for (GList* e = elements.get(); e != nullptr; e = e->next) {
        if (secret_item_get_locked(SECRET_ITEM(e->data)) != 0) {
            return true;
        }
    }
    return false;
}

class CoffreSecret final : public Coffre {
public:
    Resultat<std::optional<std::string>> lire(const EntreeDuTrousseau& entree) override
    {
        GError* erreur = nullptr;
        ValeurPtr valeur(secret_password_lookup_binary_sync(schema(), nullptr, &erreur, "service",
                                                            entree.service.c_str(), "user", entree.utilisateur.c_str(),
                                                            nullptr));
        // A null value comes both from a failure and from a lookup that found nothing. Only the
        // error tells them apart, so it is tested first.
        if (erreur != nullptr) {
            return Echec(texte_d_erreur(erreur, sans_message));
        }
        if (!valeur) {
            // A locked item is not given even when the user dismissed the
            // unlock prompt: that is a store that cannot be read, not no token.
            if (verrouillee(entree)) {
                return Echec(std::string(texte_verrouille));
            }
            return std::optional<std::string>{};
        }
        gsize longueur = 0;
        const gchar* octets = secret_value_get(valeur.get(), &longueur);
        // Copies by length, before valeur releases the bytes: a secret of 5 bytes whose third is a
        // NUL comes back as 5 bytes, not 2.
        return std::optional<std::string>(std::in_place, octets, longueur);
    }

    Resultat<void> ecrire(const EntreeDuTrousseau& entree, std::string_view secret) override
    {
        // The secret's length is given, so a token holding a NUL is kept whole.
        ValeurPtr valeur(secret_value_new(secret.data(), static_cast<gssize>(secret.size()), "text/plain"));
        // A label for people to read; lookups go by the attributes instead. User u and service s
        // give u.s.
        const std::string libelle = fmt::format("{}.{}", entree.utilisateur, entree.service);
        GError* erreur = nullptr;
        // An item already stored under the same attributes is updated, so writing an entry twice
        // leaves its latest secret.
        if (secret_password_store_binary_sync(schema(), SECRET_COLLECTION_DEFAULT, libelle.c_str(), valeur.get(),
                                              nullptr, &erreur, "service", entree.service.c_str(), "user",
                                              entree.utilisateur.c_str(), nullptr) == 0) {
            return Echec(texte_d_erreur(erreur, sans_message));
        }
        return {};
    }

    Resultat<bool> effacer(const EntreeDuTrousseau& entree) override
    {
        GError* erreur = nullptr;
        const gboolean efface = secret_password_clear_sync(
            schema(), nullptr, &erreur, "service", entree.service.c_str(), "user", entree.utilisateur.c_str(), nullptr);
        // Clearing returns zero both on failure and when nothing was removed. With the error
        // handled first, a false result means only the latter.
        if (erreur != nullptr) {
            return Echec(texte_d_erreur(erreur, sans_message));
        }
        return efface != 0;
    }
};

} // namespace

std::unique_ptr<Coffre> creer_coffre_secret()
{
    return std::make_unique<CoffreSecret>();
}

} // namespace quillmoor::plateforme::systeme
