"""A real SMTP server on 127.0.0.1 for the mail tests (Debian's aiosmtpd).

    smtp_peer.py RECORD_FILE MODE AUTH [CERT KEY]

MODE: starttls-required, implicit-tls, plain, plain-starttls (STARTTLS
offered, not required), or stall-PHASE: a plain server of its own that
stops answering at PHASE (greeting, ehlo, rcpt, data, body) and holds the
connection open. AUTH: plain-login (both offered) or login (LOGIN
alone). The one account is "mailer" with the password "s3cret"; mail to
refused@example.com is refused with 550.

Prints "PORT <n>" once listening, then serves until stdin closes. Each event
is appended to RECORD_FILE as one JSON line: ehlo, auth, starttls, message.
"""
import asyncio
import base64
import warnings
import email
import email.policy
import json
import logging
import ssl
import sys

from aiosmtpd.smtp import SMTP, AuthResult, LoginPassword


def main():
    warnings.simplefilter("ignore")  # aiosmtpd warns of its own deprecations
    logging.getLogger("mail.log").setLevel(logging.ERROR)
    record_file, mode, auth = sys.argv[1], sys.argv[2], sys.argv[3]
    context = None
    if mode != "plain" and not mode.startswith("stall-"):
        context = ssl.create_default_context(ssl.Purpose.CLIENT_AUTH)
        context.load_cert_chain(sys.argv[4], sys.argv[5])

    def on_tls(server, session):
        return session.ssl is not None or server.transport.get_extra_info("ssl_object") is not None

    def record(event):
        with open(record_file, "a", encoding="utf-8") as f:
            f.write(json.dumps(event) + "\n")

    class Handler:
        async def handle_EHLO(self, server, session, envelope, hostname, responses):
            session.host_name = hostname
            record({"event": "ehlo", "name": hostname, "tls": on_tls(server, session)})
            return responses

        async def handle_RCPT(self, server, session, envelope, address, rcpt_options):
            if address == "refused@example.com":
                return "550 5.1.1 Mailbox unavailable"
            envelope.rcpt_tos.append(address)
            return "250 OK"

        async def handle_DATA(self, server, session, envelope):
            parsed = email.message_from_bytes(envelope.original_content, policy=email.policy.default)
            parts = []
            for part in parsed.walk():
                entry = {"type": part.get_content_type(), "disposition": part.get_content_disposition()}
                if part.get_filename():
                    entry["filename"] = part.get_filename()
                if not part.is_multipart():
                    payload = part.get_payload(decode=True) or b""
                    entry["size"] = len(payload)
                    if part.get_content_maintype() == "text":
                        entry["text"] = payload.decode("utf-8", "replace")
                    else:
                        entry["head"] = payload[:5].decode("latin-1")
                        entry["data"] = base64.b64encode(payload).decode("ascii")
                parts.append(entry)
            record({
                "event": "message",
                "headers": {k: str(v) for k, v in parsed.items()},
                "header_names": list(parsed.keys()),
                "parts": parts,
                "event": "message",
                "mail_from": envelope.mail_from,
                "rcpt_tos": envelope.rcpt_tos,
                "content": envelope.original_content.decode("utf-8", "replace"),
                "tls": on_tls(server, session),
            })
            return "250 Message accepted"

    def authenticator(server, session, envelope, mechanism, auth_data):
        ok = isinstance(auth_data, LoginPassword) and auth_data.login == b"mailer" and auth_data.password == b"s3cret"
        record({"event": "auth", "mechanism": mechanism, "login": auth_data.login.decode() if isinstance(
            auth_data, LoginPassword) else "", "success": ok, "tls": on_tls(server, session)})
        return AuthResult(success=ok, handled=False)

    exclude = ["PLAIN"] if auth == "login" else []

    def factory():
        return SMTP(
            Handler(),
            hostname="peer.test",
            tls_context=context if mode in ("starttls-required", "plain-starttls") else None,
            require_starttls=mode == "starttls-required",
            auth_require_tls=mode == "starttls-required",
            authenticator=authenticator,
            auth_exclude_mechanism=exclude,
        )

    async def stalling(reader, writer):
        phase = mode[len("stall-"):]

        async def answer(stage, text):
            if stage == phase:
                record({"event": "stalled", "phase": phase})
                await asyncio.sleep(3600)
            writer.write(text.encode() + b"\r\n")
            await writer.drain()

        await answer("greeting", "220 peer.test ESMTP")
        in_body = False
        while True:
            line = await reader.readline()
            if not line:
                break
            command = line.decode("latin-1").strip().upper()
            if in_body:
                if command == ".":
                    in_body = False
                    await answer("body", "250 Message accepted")
                continue
            if command.startswith("EHLO"):
                await answer("ehlo", "250-peer.test\r\n250 AUTH PLAIN LOGIN")
            elif command.startswith("AUTH"):
                # Any account will do; the challenges the mechanism asks for come first.
                words = command.split()
                challenges = 2 if words[1:2] == ["LOGIN"] else (1 if len(words) == 2 else 0)
                for _ in range(challenges):
                    writer.write(b"334 \r\n")
                    await writer.drain()
                    await reader.readline()
                await answer("auth", "235 2.7.0 Authentication successful")
            elif command.startswith("MAIL"):
                await answer("mail", "250 OK")
            elif command.startswith("RCPT"):
                await answer("rcpt", "250 OK")
            elif command == "DATA":
                await answer("data", "354 End data with <CR><LF>.<CR><LF>")
                in_body = True
            elif command == "QUIT":
                await answer("quit", "221 Bye")
                break
            else:
                await answer("other", "250 OK")
        writer.close()

    loop = asyncio.new_event_loop()
    asyncio.set_event_loop(loop)
    if mode.startswith("stall-"):
        server = loop.run_until_complete(asyncio.start_server(stalling, "127.0.0.1", 0))
    else:
        server = loop.run_until_complete(
            loop.create_server(factory, "127.0.0.1", 0, ssl=context if mode == "implicit-tls" else None))
    port = server.sockets[0].getsockname()[1]
    print(f"PORT {port}", flush=True)

    async def wait_for_stdin_close():
        await loop.run_in_executor(None, sys.stdin.read)

    loop.run_until_complete(wait_for_stdin_close())
    server.close()


if __name__ == "__main__":
    main()
