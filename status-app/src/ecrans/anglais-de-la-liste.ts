// English texts of the bot list, keyed by the French ones: they come with its
// own script, not with the first screen's.
export const ANGLAIS_DE_LA_LISTE: Record<string, string> = {
  'En ligne': 'Online',
  Arrêté: 'Stopped',
  'Arrêté sur une erreur': 'Stopped on an error',
  'En panne': 'Down',
  'Absent de Discord': 'Missing from Discord',
  'Partagé avec vous': 'Shared with you',
  'Aucun bot pour le moment.': 'No bots yet.',
};
