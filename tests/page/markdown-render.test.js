// Markdown bodies and the exact HTML the renderer gives for them.
import { test } from "node:test";
import assert from "node:assert/strict";
import { loadMarkdown } from "./markdown-fixture.js";

const md = loadMarkdown();

const link = (href, label) =>
  `<a href="${href}" target="_blank" rel="noopener noreferrer">${label}</a>`;
const task = (index, html, done = false) =>
  `<li class="task-item${done ? " done" : ""}"><input type="checkbox" disabled${
    done ? " checked" : ""
  } data-task-index="${index}"> <span>${html}</span></li>`;
const tasks = (...items) => `<ul class="task-list">${items.join("")}</ul>`;
const badge = (shown, overdue) =>
  `<span class="due-badge${overdue ? " overdue" : ""}">\u{1F4C5} ${shown}</span>`;

function localIso(date) {
  const pad = (n) => String(n).padStart(2, "0");
  return `${date.getFullYear()}-${pad(date.getMonth() + 1)}-${pad(date.getDate())}`;
}
const today = new Date();
const yesterday = new Date(today.getFullYear(), today.getMonth(), today.getDate() - 1);

const blockCases = [
  ["missing body", undefined, ""],
  ["null body", null, ""],
  ["empty body", "", ""],
  ["only blank lines", "  \n\t\n", ""],
  ["paragraph", "Hello", "<p>Hello</p>"],
  ["paragraph lines join with br, untrimmed", "  one  \ntwo", "<p>  one  <br>two</p>"],
  ["blank line separates paragraphs", "a\n\n\nb", "<p>a</p>\n<p>b</p>"],
  ["heading levels", "# One\n###### Six", "<h1>One</h1>\n<h6>Six</h6>"],
  ["heading after a tab", "##\tTab", "<h2>Tab</h2>"],
  ["seven number signs are a paragraph", "####### Seven", "<p>####### Seven</p>"],
  ["number sign before a word is a paragraph", "#word", "<p>#word</p>"],
  ["closing number signs stay in the heading", "## Title ##", "<h2>Title ##</h2>"],
  ["heading ends the paragraph", "a\n# H\nb", "<p>a</p>\n<h1>H</h1>\n<p>b</p>"],
  ["indented heading", "   ### Deep", "<h3>Deep</h3>"],
  ["rule of three and more hyphens", "---\n------", "<hr>\n<hr>"],
  ["three asterisks are a paragraph", "***", "<p>***</p>"],
  ["three underscores are a paragraph", "___", "<p>___</p>"],
  ["spaced hyphens are a bullet item", "- - -", "<ul><li>- -</li></ul>"],
  ["two hyphens are a paragraph", "--", "<p>--</p>"],
  ["rule between paragraphs", "a\n---\nb", "<p>a</p>\n<hr>\n<p>b</p>"],
  [
    "quote lines, at most one space taken",
    "> one\n>two\n>  three",
    "<blockquote>one<br>two<br> three</blockquote>",
  ],
  ["empty quote line", ">", "<blockquote></blockquote>"],
  ["quote ends at a plain line", "> q\ntext", "<blockquote>q</blockquote>\n<p>text</p>"],
  ["plain line then quote", "text\n> q", "<p>text</p>\n<blockquote>q</blockquote>"],
  ["quote then list", "> q\n- a", "<blockquote>q</blockquote>\n<ul><li>a</li></ul>"],
  ["list then quote", "- a\n> q", "<ul><li>a</li></ul>\n<blockquote>q</blockquote>"],
  ["bullets of every kind", "- a\n* b\n+ c", "<ul><li>a</li><li>b</li><li>c</li></ul>"],
  ["indented bullet stays in the list", "- a\n    - b", "<ul><li>a</li><li>b</li></ul>"],
  ["list then paragraph", "- a\n- b\nplain", "<ul><li>a</li><li>b</li></ul>\n<p>plain</p>"],
  ["bullet without space is a paragraph", "-a", "<p>-a</p>"],
  ["numbered list drops its numbers", "3. one\n22. two", "<ol><li>one</li><li>two</li></ol>"],
  ["number without space is a paragraph", "1.one\n1) two", "<p>1.one<br>1) two</p>"],
  ["bullet list then numbered list", "- a\n1. b", "<ul><li>a</li></ul>\n<ol><li>b</li></ol>"],
  ["numbered item beginning with brackets", "1. [ ] n", "<ol><li>[ ] n</li></ol>"],
  [
    "checklist states",
    "[ ] a\n[x] b\n- [X] c\n* [xX] d",
    tasks(task(0, "a"), task(1, "b", true), task(2, "c", true), task(3, "d", true)),
  ],
  [
    "empty, two-space and spaced-x brackets",
    "[] a\n[  ] b\n[ x ] c",
    tasks(task(0, "a"), task(1, "b"), task(2, "c", true)),
  ],
  ["bullet and empty brackets only", "- []", tasks(task(0, "(пустой пункт)"))],
  ["no space needed after the brackets", "+ [x]done", tasks(task(0, "done", true))],
  [
    "indexes run on across lists",
    "- [ ] a\n\n- [x] b\ntext\n[ ] c",
    `${tasks(task(0, "a"))}\n${tasks(task(1, "b", true))}\n<p>text</p>\n${tasks(task(2, "c"))}`,
  ],
  [
    "checklist and bullet list do not mix",
    "- [ ] a\n- b\n- [ ] c",
    `${tasks(task(0, "a"))}\n<ul><li>b</li></ul>\n${tasks(task(1, "c"))}`,
  ],
  [
    "link labelled x at line start is a checked item",
    "[x](http://a.example)",
    tasks(task(0, "(http://a.example)", true)),
  ],
  [
    "link labelled with spaces at line start is an item",
    "[  ](https://a.example)",
    tasks(task(0, "(https://a.example)")),
  ],
  ["item text gets the inline rules", "- [ ] *soon* `x`", tasks(task(0, "<em>soon</em> <code>x</code>"))],
  [
    "fence with info",
    "```js\nlet a = 1 < 2;\n```",
    '<pre><code class="language-js">let a = 1 &lt; 2;</code></pre>',
  ],
  ["fence without info", "```\nplain\n```", "<pre><code>plain</code></pre>"],
  ["blank info is no class", "```   \nx\n```", "<pre><code>x</code></pre>"],
  ["info is trimmed", "```  py  \nx\n```", '<pre><code class="language-py">x</code></pre>'],
  ["info is escaped", '```a"<b>\nx\n```', '<pre><code class="language-a&quot;&lt;b&gt;">x</code></pre>'],
  ["empty fence", "```\n```", "<pre><code></code></pre>"],
  ["only one final line feed dropped", "```\n\nx\n\n```", "<pre><code>\nx\n</code></pre>"],
  [
    "fence content is not Markdown",
    "```\n# h\n\n- [ ] t\n*e* & <b>\n```",
    "<pre><code># h\n\n- [ ] t\n*e* &amp; &lt;b&gt;</code></pre>",
  ],
  [
    "fence between paragraphs",
    "a\n```\nc\n```\nb",
    "<p>a</p>\n<pre><code>c</code></pre>\n<p>b</p>",
  ],
  [
    "two fences",
    "```a\n1\n```\n```b\n2\n```",
    '<pre><code class="language-a">1</code></pre>\n<pre><code class="language-b">2</code></pre>',
  ],
  ["closing fence in mid-line", "```\ncode``` tail", "<p><pre><code>code</code></pre> tail</p>"],
  ["opening fence in mid-line", "text ```\ncode\n```", "<p>text <pre><code>code</code></pre></p>"],
  ["unclosed fence stays text", "```js\n# H\n- a", "<p>```js</p>\n<h1>H</h1>\n<ul><li>a</li></ul>"],
  ["fence on the last line stays text", "para ```js", "<p>para ```js</p>"],
  [
    "text after a fence continues the scan",
    "```\na\n``` mid ```\nb\n```",
    "<p><pre><code>a</code></pre> mid <pre><code>b</code></pre></p>",
  ],
  ["fence in a list item", "- ```\nc\n```", "<ul><li><pre><code>c</code></pre></li></ul>"],
  [
    "checklist inside a fence is not counted",
    "```\n- [ ] code\n```\n- [ ] real",
    `<pre><code>- [ ] code</code></pre>\n${tasks(task(0, "real"))}`,
  ],
  [
    "CR LF renders like LF",
    "```js\r\nx\r\n```\r\na\r\nb\r\n\r\n- [ ] c",
    `<pre><code class="language-js">x</code></pre>\n<p>a<br>b</p>\n${tasks(task(0, "c"))}`,
  ],
  ["a lone CR stays", "a\rb\n# c\rd", "<p>a\rb</p>\n<h1>c\rd</h1>"],
  [
    "marker characters in a note are not markers",
    "```\nx\n```\n\u0000CODE0\u0000\n\u0001IC0\u0001 `c` \u0002A0\u0002",
    "<pre><code>x</code></pre>\n<p>\uFFFDCODE0\uFFFD<br>\uFFFDIC0\uFFFD <code>c</code> \uFFFDA0\uFFFD</p>",
  ],
];

const inlineCases = [
  ["HTML shows as text", "<script>alert(1)</script>", "<p>&lt;script&gt;alert(1)&lt;/script&gt;</p>"],
  ["all five specials", `a&b <i> "q" 'a'`, "<p>a&amp;b &lt;i&gt; &quot;q&quot; &#39;a&#39;</p>"],
  ["escaped entity text stays escaped", "&lt;b&gt;", "<p>&amp;lt;b&amp;gt;</p>"],
  ["inline code", "run `ls -la` now", "<p>run <code>ls -la</code> now</p>"],
  ["code hides later rules", "`**a** [l](http://x)`", "<p><code>**a** [l](http://x)</code></p>"],
  ["empty backticks stay", "``", "<p>``</p>"],
  ["a backtick pairs with the next one", "`` and `", "<p>`<code> and </code></p>"],
  ["two code spans", "`a` and `b`", "<p><code>a</code> and <code>b</code></p>"],
  ["http link", "[site](http://example.com)", `<p>${link("http://example.com", "site")}</p>`],
  [
    "https link keeps an escaped query",
    "go [s](https://e.com/a?b=1&c=2)",
    `<p>go ${link("https://e.com/a?b=1&amp;c=2", "s")}</p>`,
  ],
  ["mailto link", "[me](mailto:me@example.com)", `<p>${link("mailto:me@example.com", "me")}</p>`],
  ["upper-case scheme stays text", "a [x](HTTP://e.com)", "<p>a [x](HTTP://e.com)</p>"],
  ["javascript scheme stays text", "a [x](javascript:alert(1))", "<p>a [x](javascript:alert(1))</p>"],
  ["data scheme stays text", "a [x](data:text/html,hi)", "<p>a [x](data:text/html,hi)</p>"],
  ["relative address stays text", "a [x](/notes)", "<p>a [x](/notes)</p>"],
  ["empty label stays text", "a [](http://e.com)", "<p>a [](http://e.com)</p>"],
  ["scheme alone stays text", "a [x](http://)", "<p>a [x](http://)</p>"],
  ["space in address stays text", "a [x](http://e.com y)", "<p>a [x](http://e.com y)</p>"],
  ["label may hold an opening bracket", "a [b [c](http://e)", `<p>a ${link("http://e", "b [c")}</p>`],
  ["address ends at the first parenthesis", "[a](http://b)c)", `<p>${link("http://b", "a")}c)</p>`],
  [
    "links pair left to right",
    "[a](http://1) [b](https://2)",
    `<p>${link("http://1", "a")} ${link("https://2", "b")}</p>`,
  ],
  ["emphasis in a label", "[**b**](http://a)", `<p>${link("http://a", "<strong>b</strong>")}</p>`],
  [
    "markers in an address stay in the address",
    "[a](http://b/*c*/d_e_f) _g_",
    `<p>${link("http://b/*c*/d_e_f", "a")} <em>g</em></p>`,
  ],
  [
    "underscore of the target does not pair with a later one",
    "[a](http://b) snake_case",
    `<p>${link("http://b", "a")} snake_case</p>`,
  ],
  ["emphasis around a link", "_x [a](http://b) y_", `<p><em>x ${link("http://b", "a")} y</em></p>`],
  [
    "an address holding a code span is not a link",
    "a [l](http://x`c`)",
    "<p>a [l](http://x<code>c</code>)</p>",
  ],
  [
    "an address holding a fenced block is not a link",
    "[a](http://x```js onmouseover=alert(1)//\ncode\n```)",
    '<p>[a](http://x<pre><code class="language-js onmouseover=alert(1)//">code</code></pre>)</p>',
  ],
  ["strong with asterisks", "**b**", "<p><strong>b</strong></p>"],
  ["strong with underscores", "__b__", "<p><strong>b</strong></p>"],
  ["emphasis with asterisks", "*e*", "<p><em>e</em></p>"],
  ["emphasis with underscores", "_e_", "<p><em>e</em></p>"],
  ["underscores inside a word", "snake_case_word", "<p>snake<em>case</em>word</p>"],
  ["strike-through", "~~gone~~", "<p><del>gone</del></p>"],
  ["single tildes stay", "~a~", "<p>~a~</p>"],
  ["strike needs no tilde inside", "~~a~b~~", "<p>~~a~b~~</p>"],
  ["strong before emphasis", "**a*b**", "<p>*<em>a</em>b**</p>"],
  ["triple asterisks", "***x***", "<p><em><strong>x</strong></em></p>"],
  ["emphasis inside strong", "**bold _it_**", "<p><strong>bold <em>it</em></strong></p>"],
  ["strong inside strike", "~~**x**~~", "<p><del><strong>x</strong></del></p>"],
  ["spaced asterisks pair", "a * b * c", "<p>a <em> b </em> c</p>"],
  ["unpaired markers stay", "**a _b ~~c", "<p>**a _b ~~c</p>"],
  ["emphasis spans paragraph lines", "*start\nend*", "<p><em>start<br>end</em></p>"],
  ["emphasis does not cross blocks", "*a\n\nb*", "<p>*a</p>\n<p>b*</p>"],
  ["heading inline", "# A *b* `c`", "<h1>A <em>b</em> <code>c</code></h1>"],
  ["quote inline", "> **q** [l](http://x)", `<blockquote><strong>q</strong> ${link("http://x", "l")}</blockquote>`],
  ["list inline", "1. ~~d~~", "<ol><li><del>d</del></li></ol>"],
];

const dueCases = [
  ["past due date", "- [ ] pay @due(2000-01-02)", tasks(task(0, `pay ${badge("02 янв. 2000 г.", true)}`))],
  ["future due date", "- [ ] a @due(9999-12-31)", tasks(task(0, `a ${badge("31 дек. 9999 г.", false)}`))],
  ["marker in capitals", "[x] a @DUE(9999-05-05)", tasks(task(0, `a ${badge("05 мая 9999 г.", false)}`, true))],
  [
    "second marker removed, first date shown",
    "- [ ] x @due(9999-01-01) y @due(2000-01-01)",
    tasks(task(0, `x  y ${badge("01 янв. 9999 г.", false)}`)),
  ],
  ["only a marker", "- [ ] @due(9999-01-01)", tasks(task(0, `(пустой пункт) ${badge("01 янв. 9999 г.", false)}`))],
  ["malformed marker stays", "- [ ] a @due(2024-1-1)", tasks(task(0, "a @due(2024-1-1)"))],
  ["calendar roll-over", "- [ ] a @due(2024-02-30)", tasks(task(0, `a ${badge("01 мар. 2024 г.", true)}`))],
  ["marker outside a checklist stays", "@due(9999-01-01)", "<p>@due(9999-01-01)</p>"],
];

for (const [name, input, expected] of [...blockCases, ...inlineCases, ...dueCases]) {
  test(`renderMarkdown: ${name}`, () => {
    assert.equal(md.renderMarkdown(input), expected);
  });
}

test("renderInline takes escaped text and adds only inline markup", () => {
  assert.equal(md.renderInline("&lt;b&gt; *e* [l](http://x)"), `&lt;b&gt; <em>e</em> ${link("http://x", "l")}`);
  assert.equal(md.renderInline(undefined), "");
  assert.equal(md.renderInline("\u0001IC0\u0001 `c`"), "\uFFFDIC0\uFFFD <code>c</code>");
});

test("escapeHtml replaces the five specials, ampersand first", () => {
  assert.equal(md.escapeHtml(`&<>"'&amp;`), "&amp;&lt;&gt;&quot;&#39;&amp;amp;");
  assert.equal(md.escapeHtml(42), "42");
});

test("fmtDueDate formats valid texts and passes others through", () => {
  assert.equal(md.fmtDueDate("2024-05-09"), "09 мая 2024 г.");
  assert.equal(md.fmtDueDate("0045-01-01"), "01 янв. 45 г.");
  assert.equal(md.fmtDueDate("2024-13-01"), "01 янв. 2025 г.");
  assert.equal(md.fmtDueDate("soon"), "soon");
  assert.equal(md.fmtDueDate(" 2024-05-09"), " 2024-05-09");
  assert.equal(md.fmtDueDate(undefined), "");
});

test("isoToday and isDueOverdue use the local date", () => {
  assert.equal(md.isoToday(), localIso(new Date()));
  assert.equal(md.isDueOverdue(localIso(yesterday)), true);
  assert.equal(md.isDueOverdue(md.isoToday()), false);
  assert.equal(md.isDueOverdue("9999-01-01"), false);
});

test("taskTextHtml: badge for yesterday is overdue, for today is not", () => {
  const y = localIso(yesterday);
  const t = md.isoToday();
  assert.equal(md.taskTextHtml(`a @due(${y})`), `a ${badge(md.fmtDueDate(y), true)}`);
  assert.equal(md.taskTextHtml(`a @due(${t})`), `a ${badge(md.fmtDueDate(t), false)}`);
  assert.equal(md.taskTextHtml("   "), "(пустой пункт)");
});
