// Hostile note bodies rendered into a markdown container in chromium: nothing may run, every
// element must be one the renderer makes, and every link must go to http(s) or mailto.
import { test, before, after } from "node:test";
import assert from "node:assert/strict";
import { markdownTestPage, seededRandom } from "./markdown-fixture.js";
import { launchBrowser } from "./harness.js";

const PAGE_URL = "http://markdown.test/";

const PAYLOADS = [
  "<script>window.__pwned='script'</script>",
  "<img src=x onerror=\"window.__pwned='img'\">",
  "<svg onload=window.__pwned='svg'>",
  "<svg><script>alert(1)</script></svg>",
  "<iframe src=\"javascript:top.__pwned='iframe'\"></iframe>",
  "<input autofocus onfocus=alert(1)>",
  "<details open ontoggle=alert(1)>",
  "<body onload=alert(1)>",
  "<math><mi xlink:href=\"javascript:alert(1)\">x</mi></math>",
  "<style>@import 'http://evil.test/x.css';</style>",
  "\"><img src=x onerror=alert(1)>",
  "' onmouseover='alert(1)' x='",
  "\" onmouseover=\"alert(1)\" x=\"",
  "</textarea></code></pre><script>alert(1)</script>",
  "<!-- <script>alert(1)</script> -->",
  "<![CDATA[<script>alert(1)</script>]]>",
  "&lt;script&gt;alert(1)&lt;/script&gt;",
  "&#60;img src=x onerror=alert(1)&#62;",
  "&#x3C;script&#x3E;alert(1)&#x3C;/script&#x3E;",
  "&amp;lt;b&amp;gt;",
  "&l<b>t;script&g</b>t;",
  "<a href=\"javascript:alert(1)\">a</a>",
  "<a href=javascript:alert(1)>a</a>",
  "<span class=\"due-badge\" onclick=alert(1)>b</span>",
  "<input type=checkbox data-task-index=0 onchange=alert(1)>",
  "\u0000CODE0\u0000",
  "\u0001IC0\u0001",
  "\u0002A0\u0002",
  "```js onmouseover=alert(1)//\nx\n```",
];

const ADDRESSES = [
  "javascript:alert(1)",
  "JaVaScRiPt:alert(1)",
  "javascript&colon;alert(1)",
  "javascript:alert`1`",
  " javascript:alert(1)",
  "java\tscript:alert(1)",
  "data:text/html,<script>alert(1)</script>",
  "data:text/html;base64,PHNjcmlwdD5hbGVydCgxKTwvc2NyaXB0Pg==",
  "vbscript:msgbox(1)",
  "//evil.test/x",
  "HTTP://evil.test",
  "http:javascript:alert(1)",
  "http://x\"onmouseover=\"alert(1)",
  "http://x'onmouseover='alert(1)",
  "https://a/\"><script>alert(1)</script>",
  "https://a/<img/src/onerror=alert(1)>",
  "mailto:x\"onclick=\"alert(1)",
  "http://a/_b_onmouseover=alert(1)_",
  "http://a/**x**/*y*/~~z~~",
  "http://a`x`",
  "http://x```js onmouseover=alert(1)//\ncode\n```",
  "http://a/\u0002A0\u0002",
  "https://ok.test/path?q=1&r=2",
];

const PAYLOAD_FORMS = [
  (p) => p,
  (p) => `text ${p} text`,
  (p) => `*${p}*`,
  (p) => `**${p}**`,
  (p) => `_${p}_`,
  (p) => `__${p}__`,
  (p) => `~~${p}~~`,
  (p) => `\`${p}\``,
  (p) => `[${p}](http://a.test)`,
  (p) => `[x](${p})`,
  (p) => `[x](http://a.test/${p})`,
  (p) => `[${p}](${p})`,
  (p) => `# ${p}`,
  (p) => `> ${p}`,
  (p) => `- ${p}`,
  (p) => `1. ${p}`,
  (p) => `- [ ] ${p}`,
  (p) => `[x] ${p} @due(2000-01-01) @due(${p})`,
  (p) => `\`\`\`${p}\ncode\n\`\`\``,
  (p) => `\`\`\`\n${p}\n\`\`\``,
  (p) => `a \`\`\`\n${p}\n\`\`\` b ${p}`,
];

const LINK_FORMS = [
  (a) => `[x](${a})`,
  (a) => `[*x*](${a})`,
  (a) => `*[x](${a})*`,
  (a) => `_[x](${a})_ _`,
  (a) => `**[x](${a})**`,
  (a) => `~~[x](${a})~~`,
  (a) => `\`[x](${a})\``,
  (a) => `# [x](${a})`,
  (a) => `> [x](${a})`,
  (a) => `- [x](${a})`,
  (a) => `1. [x](${a})`,
  (a) => `- [ ] [x](${a}) @due(2000-01-01)`,
  (a) => `[x](${a}) and _tail and snake_case`,
  (a) => `[[x](${a})](${a})`,
  (a) => `[x](http://a.test)(${a})`,
  (a) => `[x]( ${a})`,
  (a) => `[x] (${a})`,
  (a) => `<${a}>`,
  (a) => a,
];

// Unbalanced and nested markers: seeded random mixes of the dialect's tokens.
function markerSoup(seed, count) {
  const tokens = [
    "*", "**", "_", "__", "~~", "~", "`", "```", "[", "]", "(", ")", "](", "[x](", "http://a.test",
    "javascript:", "<", ">", "&", "&lt;", "\"", "'", "x", " ", "\n", "\n\n", "@due(2000-01-01)",
    "- [ ] ", "> ", "# ", "1. ", "onerror=", "<img src=x ", "\u0000", "\u0001",
  ];
  const next = seededRandom(seed);
  const bodies = [];
  for (let b = 0; b < count; b++) {
    let body = "";
    const length = 5 + next(60);
    for (let i = 0; i < length; i++) body += tokens[next(tokens.length)];
    bodies.push(body);
  }
  return bodies;
}

const CORPUS = [
  ...PAYLOADS.flatMap((p) => PAYLOAD_FORMS.map((form) => form(p))),
  ...ADDRESSES.flatMap((a) => LINK_FORMS.map((form) => form(a))),
  ...markerSoup(1, 800),
];

let browser;
let page;
const requests = [];
const dialogs = [];
const popups = [];

before(async () => {
  browser = await launchBrowser();
  page = await browser.newPage();
  await page.addInitScript(() => {
    window.__pwned = false;
    for (const name of ["alert", "confirm", "prompt", "print"]) {
      window[name] = () => {
        window.__pwned = name;
      };
    }
  });
  page.on("dialog", (dialog) => {
    dialogs.push(dialog.message());
    dialog.dismiss().catch(() => {});
  });
  page.on("popup", (popup) => popups.push(popup.url()));
  await page.route("**/*", (route) => {
    if (route.request().url() === PAGE_URL) {
      return route.fulfill({ contentType: "text/html; charset=utf-8", body: markdownTestPage() });
    }
    requests.push(route.request().url());
    return route.abort();
  });
  await page.goto(PAGE_URL);
});

after(async () => {
  await browser?.close();
});

// Renders every body into its own container and returns what breaks the allow-list.
async function renderAndInspect(bodies) {
  return page.evaluate(async (bodies) => {
    const ALLOWED = {
      P: {}, BR: {}, HR: {}, H1: {}, H2: {}, H3: {}, H4: {}, H5: {}, H6: {},
      BLOCKQUOTE: {}, OL: {}, STRONG: {}, EM: {}, DEL: {}, PRE: {},
      CODE: { class: /^language-/ },
      UL: { class: /^task-list$/ },
      LI: { class: /^task-item( done)?$/ },
      SPAN: { class: /^due-badge( overdue)?$/ },
      INPUT: { type: /^checkbox$/, disabled: /^$/, checked: /^$/, "data-task-index": /^\d+$/ },
      A: {
        href: /^(https?:\/\/|mailto:)\S+$/,
        target: /^_blank$/,
        rel: /^noopener noreferrer$/,
      },
    };
    const problems = [];
    const host = document.createElement("div");
    document.body.append(host);
    bodies.forEach((body, index) => {
      const box = document.createElement("div");
      box.className = "markdown";
      try {
        box.innerHTML = renderMarkdown(body);
      } catch (err) {
        problems.push({ index, problem: `threw ${err}` });
        return;
      }
      host.append(box);
      for (const element of box.querySelectorAll("*")) {
        const rules = ALLOWED[element.tagName];
        if (!rules) {
          problems.push({ index, problem: `element ${element.tagName}`, html: box.innerHTML });
          continue;
        }
        for (const { name, value } of element.attributes) {
          if (!rules[name] || !rules[name].test(value)) {
            problems.push({ index, problem: `attribute ${name}="${value}"`, html: box.innerHTML });
          }
        }
        if (element.tagName === "A" && !["http:", "https:", "mailto:"].includes(element.protocol)) {
          problems.push({ index, problem: `link protocol ${element.protocol}`, html: box.innerHTML });
        }
        if (element.tagName === "A" && element.getAttribute("href") === null) {
          problems.push({ index, problem: "link without href", html: box.innerHTML });
        }
        for (const type of ["mouseover", "focus", "toggle", "load", "error", "change"]) {
          element.dispatchEvent(new Event(type));
        }
      }
    });
    // Give load and error handlers of anything that slipped through a chance to run.
    await new Promise((resolve) => setTimeout(resolve, 300));
    return { problems, pwned: window.__pwned };
  }, bodies);
}

test(`hostile corpus (${CORPUS.length} bodies) renders only the renderer's own markup`, async () => {
  const { problems, pwned } = await renderAndInspect(CORPUS);
  const described = problems.slice(0, 5).map((p) => ({ body: CORPUS[p.index], ...p }));
  assert.deepEqual(described, []);
  assert.equal(pwned, false);
  assert.deepEqual(dialogs, []);
  assert.deepEqual(popups, []);
  assert.deepEqual(requests, []);
});

test("written tags show as text with their angle brackets", async () => {
  const text = await page.evaluate(() => {
    const box = document.createElement("div");
    box.className = "markdown";
    box.innerHTML = renderMarkdown("<script>x()</script> <b>bold</b> &lt;i&gt;");
    return box.textContent;
  });
  assert.equal(text, "<script>x()</script> <b>bold</b> &lt;i&gt;");
});

test("safe links keep their address and open in a new window", async () => {
  const links = await page.evaluate(() => {
    const box = document.createElement("div");
    box.innerHTML = renderMarkdown(
      "[a](https://ok.test/p?q=1&r=2) [b](mailto:me@ok.test) [c](http://ok.test/a_b_c) _d_",
    );
    return [...box.querySelectorAll("a")].map((a) => [a.href, a.target, a.rel, a.textContent]);
  });
  assert.deepEqual(links, [
    ["https://ok.test/p?q=1&r=2", "_blank", "noopener noreferrer", "a"],
    ["mailto:me@ok.test", "_blank", "noopener noreferrer", "b"],
    ["http://ok.test/a_b_c", "_blank", "noopener noreferrer", "c"],
  ]);
});
