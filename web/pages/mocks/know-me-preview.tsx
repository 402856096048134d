import { mountScreen } from "../../lib/mount";
import { KnowMePreview } from "./KnowMePreview";

mountScreen(KnowMePreview);
