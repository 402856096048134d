import { mountScreen } from "../../lib/mount";
import { AgentMemoryMock } from "./AgentMemoryMock";

mountScreen(AgentMemoryMock);
