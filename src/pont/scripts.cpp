/*
 * Builds the JavaScript texts that link a page to the native side. The first script turns each
 * invoke into a posted JSON text with the token, the command and its arguments, and turns the
 * reply text into a value or a thrown error. It also keeps the page's listeners, by event name and
 * then by the id that event:listen answered. The second script calls the receiver that the first
 * one installed, so an event reaches the handlers registered under its name.
 */
#include "pont/scripts.hpp"

#include <nlohmann/json.hpp>

#include <fmt/format.h>

namespace quillmoor::pont {

std::string script_du_pont(std::string_view envoi, std::string_view jeton, std::string_view origine)
{
    // envoi and jeton go in verbatim, so they must already be valid JavaScript where they land;
    // origine is written as a JSON string literal. Doubled braces are fmt's escape for a single
    // brace, and any line added to the script must double them too.
    return fmt::format(R"JS((function () {{
  'use strict';
  const poster = {0};
  const jeton = '{1}';
  const origine = {2};
  const envoyer = (commande, args) =>
    poster(JSON.stringify({{ jeton, commande: String(commande), args: args === undefined ? {{}} : args }}))
      .then((texte) => {{
        const r = JSON.parse(texte);
        if (Object.prototype.hasOwnProperty.call(r, 'erreur')) throw r.erreur;
        return r.ok;
      }});
  const ecouteurs = new Map();
  async function listen(evenement, gestionnaire) {{
    const id = await envoyer('event:listen', {{ event: evenement }});
    let parEvenement = ecouteurs.get(evenement);
    if (!parEvenement) {{ parEvenement = new Map(); ecouteurs.set(evenement, parEvenement); }}
    parEvenement.set(id, gestionnaire);
    return () => {{
      const m = ecouteurs.get(evenement);
      if (m && m.delete(id)) envoyer('event:unlisten', {{ event: evenement, eventId: id }}).catch(() => {{}});
    }};
  }}
  const emit = (evenement, charge) =>
    envoyer('event:emit', {{ event: evenement, payload: charge === undefined ? null : charge }}).then(() => undefined);
  const emitTo = (label, evenement, charge) =>
    envoyer('event:emit_to', {{ target: label, event: evenement, payload: charge === undefined ? null : charge }})
      .then(() => undefined);
  const recevoir = (evenement, charge) => {{
    const m = ecouteurs.get(evenement);
    if (!m) return;
    for (const gestionnaire of [...m.values()]) {{
      try {{ gestionnaire(charge); }} catch (e) {{ console.error(e); }}
    }}
  }};
  const fixe = {{ writable: false, configurable: false, enumerable: false }};
  Object.defineProperty(window, '__QUILLMOOR__', {{ ...fixe, value: Object.freeze({{ invoke: envoyer, listen, emit, emitTo, origine }}) }});
  Object.defineProperty(window, '__QUILLMOOR_RECEVOIR__', {{ ...fixe, value: recevoir }});
}})();
)JS",
                       envoi, jeton,
                       nlohmann::json(origine).dump(-1, ' ', true, nlohmann::json::error_handler_t::replace));
}

// charge_json must be valid JSON, since JSON.parse throws on anything else. A payload {"a":1} is
// written as "{\"a\":1}" and parsed back into an object in the page. Without the receiver the
// script does nothing. Invalid UTF-8 is replaced, where the default dump would throw.
std::string script_d_evenement(std::string_view evenement, std::string_view charge_json)
{
    // Both texts go in as JSON string literals: nothing the page or a peer sent
    // can become code.
    return fmt::format("window.__QUILLMOOR_RECEVOIR__ && window.__QUILLMOOR_RECEVOIR__({}, JSON.parse({}));",
                       nlohmann::json(evenement).dump(-1, ' ', true, nlohmann::json::error_handler_t::replace),
                       nlohmann::json(charge_json).dump(-1, ' ', true, nlohmann::json::error_handler_t::replace));
}

} // namespace quillmoor::pont
