// The web's own auditors on a page: Lighthouse (in Debian's Chromium, started
// by chrome-launcher with a profile of its own) and axe-core (run inside a
// page of playwright's). What each found, in lines a failure can print.
import { readFileSync } from 'node:fs';
import { createRequire } from 'node:module';
import lighthouse, { desktopConfig } from 'lighthouse';
import * as chromeLauncher from 'chrome-launcher';

const require = createRequire(import.meta.url);
const axeSource = readFileSync(require.resolve('axe-core/axe.min.js'), 'utf8');

// One Lighthouse run of `url` with the mobile (default) or desktop preset:
// each category's score (0 to 100), the layout shift, and the audits that
// failed in the categories asked for.
export async function lighthouseOf(url, preset = 'mobile') {
  const chrome = await chromeLauncher.launch({
    chromePath: '/usr/bin/chromium',
    chromeFlags: ['--headless=new', '--no-sandbox', '--disable-gpu', '--no-first-run',
                  '--disable-background-networking', '--disable-component-update', '--disable-sync'],
    logLevel: 'silent',
  });
  try {
    const flags = { port: chrome.port, output: 'json', logLevel: 'error',
                    onlyCategories: ['performance', 'accessibility', 'best-practices'] };
    const result = await lighthouse(url, flags, preset === 'desktop' ? desktopConfig : undefined);
    const report = result.lhr;
    const scores = {};
    const failed = [];
    for (const [id, category] of Object.entries(report.categories)) {
      scores[id] = Math.round(category.score * 100);
      if (id === 'performance') continue;
      for (const ref of category.auditRefs) {
        const audit = report.audits[ref.id];
        if (ref.weight > 0 && audit.score !== null && audit.score < 1)
          failed.push(`${id}: ${ref.id}: ${audit.title}${audit.displayValue ? ` (${audit.displayValue})` : ''}` +
                      detailsOf(audit));
      }
    }
    return { scores, failed, cls: report.audits['cumulative-layout-shift'].numericValue ?? NaN,
             tbt: report.audits['total-blocking-time'].numericValue,
             lcp: report.audits['largest-contentful-paint'].numericValue,
             runtimeError: report.runtimeError ? report.runtimeError.message : null };
  } finally {
    await chrome.kill();
  }
}

function detailsOf(audit) {
  const items = audit.details && audit.details.items;
  if (!items || !items.length) return '';
  const described = items.slice(0, 4).map(item =>
    item.node ? item.node.snippet || item.node.selector : item.url || item.description || JSON.stringify(item).slice(0, 120));
  return ': ' + described.join('; ');
}

// axe-core's violations on the page as it stands: "rule: node" lines.
export async function axeViolations(page) {
  await page.evaluate(axeSource);
  const violations = await page.evaluate(async () =>
    (await window.axe.run(document, { resultTypes: ['violations'] })).violations);
  const lines = [];
  for (const violation of violations)
    for (const node of violation.nodes)
      lines.push(`${violation.id}: ${node.target.join(' ')}: ${node.failureSummary.split('\n').slice(1, 2).join('').trim()}`);
  return lines;
}
