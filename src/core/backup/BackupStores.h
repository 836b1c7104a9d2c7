#pragma once

namespace tolvex {

class UserServiceLogic;
class ConfigServiceLogic;
class HostServiceLogic;
class GroupServiceLogic;
class CertificateServiceLogic;
class CommandServiceLogic;
class NotesServiceLogic;
class NoteGroupsServiceLogic;
class ForwardServiceLogic;

// The stores a backup reads and a restore writes, with the account and the
// settings the flows consult.
struct BackupStores {
    UserServiceLogic *user = nullptr;
    ConfigServiceLogic *config = nullptr;
    HostServiceLogic *hosts = nullptr;
    GroupServiceLogic *groups = nullptr;
    CertificateServiceLogic *certificates = nullptr;
    CommandServiceLogic *commands = nullptr; // commands and command groups
    NotesServiceLogic *notes = nullptr;
    NoteGroupsServiceLogic *noteGroups = nullptr;
    ForwardServiceLogic *forwards = nullptr;
};

} // namespace tolvex
