import { mountScreen } from "../../lib/mount";
import { SimplePage } from "../SimplePage";

mountScreen(() => <SimplePage heading="404: This page could not be found." />);
