/// <reference types="vite/client" />
interface ImportMetaEnv {
  readonly VITE_QUILLMOOR_ORIGINE?: string;
  readonly VITE_QUILLMOOR_INVITATION?: string;
  readonly VITE_QUILLMOOR_ECHELLE_DU_TEMPS?: string;
}
