import { spawnSync } from 'node:child_process'
import { writeFileSync } from 'node:fs'
import { join } from 'node:path'

export interface TestCertificates {
  ca: string
  cert: string
  key: string
}

function openssl(args: string[]) {
  const r = spawnSync('openssl', args, { stdio: 'ignore' })
  if (r.status !== 0) throw new Error(`openssl ${args[0]} failed (scripts/install-deps.sh installs it)`)
}

/**
 * A certificate authority and a certificate for 127.0.0.1 and localhost, made
 * by the openssl program in `dir`, for the real TLS peers the tests start;
 * corvanta-serve is then told to trust that authority alone (--test-ca-file).
 */
export function makeCertificates(dir: string): TestCertificates {
  const p = (name: string) => join(dir, name)
  const ec = ['-newkey', 'ec', '-pkeyopt', 'ec_paramgen_curve:prime256v1', '-nodes']
  openssl(
    ['req', '-x509', ...ec, '-keyout', p('ca.key'), '-out', p('ca.pem'), '-days', '2'].concat(
      ['-subj', '/CN=Corvanta E2E CA', '-addext', 'basicConstraints=critical,CA:TRUE'],
      ['-addext', 'keyUsage=critical,keyCertSign,cRLSign'],
    ),
  )
  openssl(['req', ...ec, '-keyout', p('server.key'), '-out', p('server.csr'), '-subj', '/CN=localhost'])
  writeFileSync(p('server.ext'), 'subjectAltName=IP:127.0.0.1,DNS:localhost\nbasicConstraints=CA:FALSE\nextendedKeyUsage=serverAuth\n')
  openssl(
    ['x509', '-req', '-in', p('server.csr'), '-CA', p('ca.pem'), '-CAkey', p('ca.key'), '-CAcreateserial'].concat([
      '-out',
      p('server.pem'),
      '-days',
      '2',
      '-extfile',
      p('server.ext'),
    ]),
  )
  return { ca: p('ca.pem'), cert: p('server.pem'), key: p('server.key') }
}
