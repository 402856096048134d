import { mountScreen } from "../lib/mount";
import { agentPaperLoaded, agentSlots } from "./agent/AgentSlots";
import { Editor } from "./Editor";

mountScreen(() => <Editor slots={agentSlots()} onPaperLoaded={agentPaperLoaded} />);
