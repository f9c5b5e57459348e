#!/usr/bin/env python3
"""Timing client for bench/webdav_vs_nginx.sh.

  webdav_client.py small URL USER PASS COUNT   -> seconds for COUNT GETs on one keep-alive connection
  webdav_client.py propfind URL USER PASS      -> seconds for one PROPFIND Depth 1 (body read whole)
"""
import base64
import http.client
import sys
import time
import urllib.parse


def connect(url):
    parts = urllib.parse.urlsplit(url)
    return http.client.HTTPConnection(parts.hostname, parts.port, timeout=120), parts.path


def small(url, user, password, count):
    conn, path = connect(url)
    auth = "Basic " + base64.b64encode(f"{user}:{password}".encode()).decode()
    start = time.perf_counter()
    for _ in range(count):
        conn.request("GET", path, headers={"Authorization": auth})
        response = response_ok(conn.getresponse())
        response.read()
    return time.perf_counter() - start


def propfind(url, user, password):
    conn, path = connect(url)
    auth = "Basic " + base64.b64encode(f"{user}:{password}".encode()).decode()
    body = '<?xml version="1.0"?><propfind xmlns="DAV:"><allprop/></propfind>'
    start = time.perf_counter()
    conn.request("PROPFIND", path, body=body, headers={"Authorization": auth, "Depth": "1"})
    data = response_ok(conn.getresponse()).read()
    elapsed = time.perf_counter() - start
    if data.count(b"response>") < 2 * 10000:
        raise SystemExit("PROPFIND listed too few entries")
    return elapsed


def response_ok(response):
    if response.status >= 300:
        raise SystemExit(f"unexpected status {response.status}")
    return response


if __name__ == "__main__":
    mode, url, user, password = sys.argv[1:5]
    if mode == "small":
        print(f"{small(url, user, password, int(sys.argv[5])):.4f}")
    else:
        print(f"{propfind(url, user, password):.4f}")
