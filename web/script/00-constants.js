// ---- Constants and page state ---------------------------------------------------------------

const OWNER = "me";
const MODEL = "secretary";
const NOTES_URL = "/ext/secretary/api";
const LAYOUT_KEY = "notes_layout_v1";
const VIEW_KEY = "notes_view_v1";
const SERVER_KEY = "tavrin_server";
const DEFAULT_SERVER = "@DEFAULT_SERVER@";
const APP_PATH = "@APP_PATH@";

let notes = [];
let selectedId = null;
let selectedNote = null;
let selectedTag = "";
let selectedFolder = "";
let leftMode = "notes";
let folderCache = null;
let tagMetaCache = {};
let collapsedFolders = new Set();
let expandedTags = new Set();
let viewSettings = { density: "compact", tagsCloud: false, quickActions: false, snippets: false, noteTags: false };
let currentTab = "note";
let editingNote = null;
let chatReady = false;
let chatFrame = null;
let refreshTimer = null;
let refreshInFlight = false;
let searchTimer = null;
let listSignature = "";
let tagsSignature = "";
let lastRenderedKey = "";
let lastVersion = "";
let sidebarActive = false;
