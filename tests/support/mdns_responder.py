#!/usr/bin/env python3
"""A multicast DNS responder for the discovery scan's tests, built on dnslib.

Listens for UDP queries on HOST:PORT (or joins 224.0.0.251 on the interface of --iface),
decodes each with dnslib, appends "name type" of every question to --record and answers the
sender by unicast with the records of --answers (a JSON list of {"type": "SRV", "owner",
"target", "port"}, {"type": "A", "name", "address"}, {"type": "PTR", "name", "target"} or
{"type": "TXT", "name", "text"}). With --flood N it answers each query instead with N distinct
SRV records and their A records, spread over datagrams. Prints "ready" and its port, then serves
until its standard input closes.
"""
import argparse
import json
import select
import socket
import struct
import sys

from dnslib import A, DNSHeader, DNSRecord, PTR, QTYPE, RR, SRV, TXT


def reply_for(query, answers):
    reply = DNSRecord(DNSHeader(id=query.header.id, qr=1, aa=1, ra=0))
    for a in answers:
        if a['type'] == 'SRV':
            reply.add_answer(RR(a['owner'], QTYPE.SRV, ttl=120,
                                rdata=SRV(priority=0, weight=0, port=a['port'], target=a['target'])))
        elif a['type'] == 'A':
            reply.add_answer(RR(a['name'], QTYPE.A, ttl=120, rdata=A(a['address'])))
        elif a['type'] == 'PTR':
            reply.add_answer(RR(a['name'], QTYPE.PTR, ttl=120, rdata=PTR(a['target'])))
        elif a['type'] == 'TXT':
            reply.add_answer(RR(a['name'], QTYPE.TXT, ttl=120, rdata=TXT(a['text'])))
    return reply.pack()


def flood_packets(count):
    per = 40
    for first in range(0, count, per):
        reply = DNSRecord(DNSHeader(id=0, qr=1, aa=1, ra=0))
        for n in range(first, min(count, first + per)):
            target = 'node%d.local' % n
            reply.add_answer(RR('dev%d._telnet._tcp.local' % n, QTYPE.SRV, ttl=120,
                                rdata=SRV(port=1024 + n % 60000, target=target)))
            reply.add_answer(RR(target, QTYPE.A, ttl=120,
                                rdata=A('127.%d.%d.%d' % (1 + n // 65536 % 250, n // 256 % 256, n % 256))))
        yield reply.pack()


def main():
    p = argparse.ArgumentParser()
    p.add_argument('--host', default='127.0.0.1')
    p.add_argument('--port', type=int, default=0)
    p.add_argument('--iface', default=None)
    p.add_argument('--record', required=True)
    p.add_argument('--answers', default='[]')
    p.add_argument('--flood', type=int, default=0)
    args = p.parse_args()
    answers = json.loads(args.answers)

    s = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
    s.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
    if args.iface:
        s.bind(('0.0.0.0', args.port))
        group = struct.pack('4s4s', socket.inet_aton('224.0.0.251'), socket.inet_aton(args.iface))
        s.setsockopt(socket.IPPROTO_IP, socket.IP_ADD_MEMBERSHIP, group)
    else:
        s.bind((args.host, args.port))
    print('ready', s.getsockname()[1], flush=True)
    open(args.record, 'w').close()

    while True:
        readable, _, _ = select.select([sys.stdin, s], [], [])
        if sys.stdin in readable and not sys.stdin.buffer.read1(1):
            return
        if s not in readable:
            continue
        data, sender = s.recvfrom(9000)
        try:
            query = DNSRecord.parse(data)
        except Exception as e:
            with open(args.record, 'a') as f:
                f.write('unreadable %s\n' % e)
            continue
        if query.header.qr:
            continue
        with open(args.record, 'a') as f:
            for q in query.questions:
                f.write('%s %s %d\n' % (str(q.qname), QTYPE[q.qtype], q.qclass))
        if args.flood:
            for packet in flood_packets(args.flood):
                s.sendto(packet, sender)
        else:
            s.sendto(reply_for(query, answers), sender)


if __name__ == '__main__':
    main()
