// Numbers and dates of the bot sheet, as the page's language writes them.
import { langueActuelle, type Langue } from '../commun/langue';

const REGION: Record<Langue, string> = { fr: 'fr-FR', en: 'en-GB' };
export const nombre = (n: number): string => n.toLocaleString(REGION[langueActuelle()]);
// A calendar date ("2025-01-20") read as that day wherever the computer is.
export function dateLongue(jour: string): string {
  const d = new Date(/^\d{4}-\d{2}-\d{2}$/.test(jour) ? `${jour}T00:00:00Z` : jour);
  if (Number.isNaN(d.getTime())) return jour;
  return d.toLocaleDateString(REGION[langueActuelle()], { day: 'numeric', month: 'long', year: 'numeric', timeZone: 'UTC' });
}
