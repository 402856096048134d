import { mountScreen } from "../../lib/mount";
import { KnowMeConversation } from "./KnowMeConversation";

mountScreen(KnowMeConversation);
