import { mountScreen } from "../lib/mount";
import { CliAuthScreen } from "./CliAuthScreen";

mountScreen(() => <CliAuthScreen />);
