import { mountScreen } from "../../lib/mount";
import { KnowMeMinimal } from "./KnowMeMinimal";

mountScreen(KnowMeMinimal);
