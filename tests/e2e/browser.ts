/*
 * How the suite starts Debian's Chromium: shared by the config and by the
 * specs that start it their own way.
 */
export const launchOptions = {
  executablePath: process.env.CORVANTA_CHROMIUM ?? '/usr/bin/chromium',
  args: [
    '--headless',
    '--no-sandbox',
    '--disable-gpu',
    '--disable-quic',
    '--no-first-run',
    '--disable-background-networking',
    '--disable-component-update',
    '--disable-sync',
  ],
}
