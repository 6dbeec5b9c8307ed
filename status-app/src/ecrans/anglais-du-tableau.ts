// English texts of the dashboard's frame, keyed by the French ones: they come
// with its own script, not with the first screen's.
export const ANGLAIS_DU_TABLEAU: Record<string, string> = {
  'Se déconnecter': 'Sign out',
  'Navigation principale': 'Main navigation',
  Fermer: 'Close',
};
