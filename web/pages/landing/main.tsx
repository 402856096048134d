import { mountScreen } from "../../lib/mount";
import { LandingPage } from "./LandingPage";

mountScreen(LandingPage);
