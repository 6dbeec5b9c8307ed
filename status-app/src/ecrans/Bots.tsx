import { ajouterDeLAnglais, t } from '../commun/langue';
import { useMagasin } from '../commun/magasin';
import type { BotDuTableau } from '../alertes/etat';
import { ANGLAIS_DE_LA_LISTE } from './anglais-de-la-liste';
import { useControleurs } from './controleurs';

ajouterDeLAnglais({ ...ANGLAIS_DE_LA_LISTE, 'État inconnu': 'State unknown' });

// A list that could not be refreshed says so rather than showing old states as current.
export function etatDuBot(b: BotDuTableau, perime = false): { classe: string; texte: string } {
  if (perime) return { classe: 'inconnu', texte: t('État inconnu') };
  if (!b.demarre) return b.derniere_erreur ? { classe: 'en-panne', texte: t('Arrêté sur une erreur') } : { classe: 'arrete', texte: t('Arrêté') };
  if (!b.en_ligne) return b.derniere_erreur ? { classe: 'en-panne', texte: t('En panne') } : { classe: 'absent', texte: t('Absent de Discord') };
  return { classe: 'en-ligne', texte: t('En ligne') };
}

export function Avatar({ bot, taille = 44 }: { bot: BotDuTableau; taille?: number }) {
  const nom = bot.nom === '' ? '?' : bot.nom;
  return (
    <span class="avatar" aria-hidden="true" style={{ width: `${taille}px`, height: `${taille}px`, background: bot.avatar_couleur ?? '#5865f2' }}>
      {nom.slice(0, 1).toUpperCase()}
    </span>
  );
}

export function ListeDesBots({ ouvrir }: { ouvrir: (id: string) => void }) {
  const { bots, erreur } = useMagasin(useControleurs().alertes.listeDesBots);
  return (
    <section class="bots">
      <header class="titre-section">
        <h1>{t('Vos bots')}</h1>
        {erreur !== null && (
          <p class="bandeau-erreur" role="status">
            {t(erreur)}
          </p>
        )}
      </header>
      {bots === null ? (
        <div class="grille-bots" aria-busy="true">
          {[0, 1, 2].map((i) => (
            <div key={i} class="carte-bot fantome" aria-hidden="true" />
          ))}
        </div>
      ) : bots.length === 0 ? (
        <p class="vide">{t('Aucun bot pour le moment.')}</p>
      ) : (
        <ul class="grille-bots">
          {bots.map((b) => {
            const e = etatDuBot(b, erreur !== null);
            return (
              <li key={String(b.id)}>
                <button class="carte-bot" data-bot={String(b.id)} onClick={() => ouvrir(String(b.id))}>
                  <Avatar bot={b} />
                  <span class="infos-bot">
                    <strong>{b.nom === '' ? t('Un bot') : b.nom}</strong>
                    <span class={`etat ${e.classe}`}>
                      <i aria-hidden="true" />
                      {e.texte}
                    </span>
                    {b.partage === true && <span class="partage">{t('Partagé avec vous')}</span>}
                  </span>
                </button>
              </li>
            );
          })}
        </ul>
      )}
    </section>
  );
}
