/*
 * Holds the real board the options name, a PCI card with its map or a board driver library, and
 * hands out what a session on it needs. prepare() fills the state; named(), recordName() and
 * startSession() read it, looking at the card before the library. A session's factory copies the
 * card's setup or shares the library, so it does not depend on this object staying alive.
 */
#include "apps/velmora_test_app/real_board.h"

#include "apps/velmora_test_app/pci_board_choice.h"
#include "components/plugin_board/plugin_board_driver.h"

#include <optional>

struct RealBoard::State
{
    std::optional<PciBoardSetup> card;
    std::shared_ptr<BoardDriverLibrary> library;
};

RealBoard::RealBoard() : m_state(std::make_unique<State>()) {}
// Defaulted here, where State is complete, because unique_ptr needs the full type to delete it.
RealBoard::~RealBoard() = default;
RealBoard::RealBoard(RealBoard&&) noexcept = default;
RealBoard& RealBoard::operator=(RealBoard&&) noexcept = default;

std::string RealBoard::prepare(const TestAppOptions& options,
                               const std::filesystem::path& devicesRoot)
{
    // How the options combine, the command line has checked already.
    const bool pci = !options.pciDevice.isEmpty();
    const bool library = !options.boardDriver.isEmpty();
    if (pci) {
        PciBoardSetup setup;
        // A setup that fails is dropped with this return, so the state does not hold a half-read
        // card.
        if (std::string error =
                preparePciBoard(options.pciDevice.toStdString(), options.boardMap.toStdString(),
                                &setup, devicesRoot);
            !error.empty())
            return error;
        m_state->card = std::move(setup);
    }
    if (library) {
        std::string error;
        m_state->library = BoardDriverLibrary::load(options.boardDriver.toStdString(), &error);
        if (!m_state->library)
            return error;
    }
    return {};
}

bool RealBoard::named() const
{
    return m_state->card || m_state->library;
}

QString RealBoard::recordName() const
{
    if (m_state->card)
        return QStringLiteral("PCI board driver on %1")
            .arg(QString::fromStdString(m_state->card->device.label));
    if (m_state->library)
        return QStringLiteral("board driver library %1")
            .arg(QString::fromStdString(m_state->library->path()));
    return {};
}

RealBoard::Session RealBoard::startSession() const
{
    Session session;
    if (m_state->card) {
        PciBoardChoice choice = choosePciBoard(*m_state->card);
        session.createDriver = std::move(choice.createDriver);
        session.view = std::move(choice.view);
        session.registers = std::move(choice.registers);
        return session;
    }
    // Sharing the library keeps it alive as long as the factory. With nothing named the pointer
    // would be null, so named() must be true before a session is started.
    session.createDriver = [library = m_state->library]() -> std::unique_ptr<BoardDriver> {
        return PluginBoardDriver::create(library);
    };
    return session;
}
