#pragma once
// The root of the seed messages (a certificate only: its key was thrown away once the seeds
// were signed). Checking against it lets mutated seeds reach every code, 0 included.
static const char kFuzzRootCert[] =
    "-----BEGIN CERTIFICATE-----\n"
    "MIIBsTCCAVagAwIBAgIUGpWlJV09NFBQw3LkitMvtgEvYsMwCgYIKoZIzj0EAwIw\n"
    "NTEWMBQGA1UECgwNUXVpbGxtYXIgRnV6ejEbMBkGA1UEAwwSUXVpbGxtYXIgRnV6\n"
    "eiBSb290MCAXDTI2MTIxMjEzMzMzOVoYDzIxMjYxMTE4MTMzMzM5WjA1MRYwFAYD\n"
    "VQQKDA1RdWlsbG1hciBGdXp6MRswGQYDVQQDDBJRdWlsbG1hciBGdXp6IFJvb3Qw\n"
    "WTATBgcqhkjOPQIBBggqhkjOPQMBBwNCAAQ4Nr8n7DQEdQw8z4bwbABSLyLwjt/b\n"
    "QXaevOOCnD7AoBj/iepgvwvHRAD1/El+A6utTIjBbknHFqKKzML0Yr40o0IwQDAP\n"
    "BgNVHRMBAf8EBTADAQH/MA4GA1UdDwEB/wQEAwIBBjAdBgNVHQ4EFgQUDo7pF9x7\n"
    "jOboCY0rfLhrfDnOffgwCgYIKoZIzj0EAwIDSQAwRgIhAKhcIhKjf3t8yvy20D/o\n"
    "jH/pNh2HNW6Wm89CXpaO7DySAiEAspalmSi6accCeCGHk8V9fgy+5c9q0k/3JvAH\n"
    "OrJiBdU=\n"
    "-----END CERTIFICATE-----\n";
