// ---- Page-wide constants ----------------------------------------------------------------------
// Each section below declares the state it owns at its top, under "State owned here"; only that
// section's functions assign it. Other sections read it, and change it by calling those functions.

const OWNER = "me";
const MODEL = "secretary";
const NOTES_URL = "/ext/secretary/api";
// The build's settings, the same as the built-in manifest's default server and application path.
const DEFAULT_SERVER = "@DEFAULT_SERVER@";
const APP_PATH = "@APP_PATH@";
