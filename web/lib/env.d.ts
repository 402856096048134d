/** Build-time constants, fixed by `web/vite.config.ts`. */
declare const __API_BASE__: string;
declare const __DEEPGRAM_URL__: string;
declare const __DEEPGRAM_KEY__: string;
