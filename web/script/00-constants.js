// ---- Constants and page state ---------------------------------------------------------------

const OWNER = "me";
const MODEL = "secretary";
const NOTES_URL = "/ext/secretary/api";
const DEFAULT_SERVER = "@DEFAULT_SERVER@";
const APP_PATH = "@APP_PATH@";

let notes = [];
let selectedId = null;
let selectedNote = null;
let selectedTag = "";
let selectedFolder = "";
let folderCache = null;
let tagMetaCache = {};
let collapsedFolders = new Set();
let expandedTags = new Set();
let currentTab = "note";
let editingNote = null;
let refreshTimer = null;
let refreshInFlight = false;
let searchTimer = null;
let listSignature = "";
let tagsSignature = "";
let lastRenderedKey = "";
let lastVersion = "";
