import { mountScreen } from "../../lib/mount";
import { KnowMeIndex } from "./KnowMeIndex";

mountScreen(KnowMeIndex);
